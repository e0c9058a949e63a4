// Where the report goes, and the one place that picks a format's writer.
#include <cerrno>

#include "app/report/report.h"
#include "app/report/writers.h"
#include "host/fd.h"

namespace report {

namespace {
// Large enough that a report goes out in few writes, small enough that a
// votes file of any size never sits in memory whole.
constexpr std::size_t block = std::size_t{1} << 16;
} // namespace

void Sink::put(std::string_view bytes) {
    buffer_ += bytes;
    if (fd_ >= 0 && buffer_.size() >= block) flush();
}

bool Sink::flush() {
    if (fd_ < 0 || !ok_) return ok_;
    if (!host::write_all(fd_, buffer_)) {
        ok_ = false;
        error_ = errno;
    }
    buffer_.clear();
    return ok_;
}

std::unique_ptr<Writer> make_writer(Format format, const View& view, Sink& sink, bool utf8) {
    switch (format) {
    case Format::csv:
        return csv_writer(view, sink);
    case Format::json:
        return json_writer(view, sink);
    case Format::html:
        return html_writer(view, sink);
    case Format::text:
        break;
    }
    return text_writer(view, sink, utf8);
}

std::string render(Format format, const View& view, const std::vector<Booth>& booths, bool utf8) {
    Sink sink(-1);
    const auto writer = make_writer(format, view, sink, utf8);
    writer->begin();
    int incomplete = 0;
    for (const Booth& booth : booths) {
        if (!complete(booth)) ++incomplete;
        writer->booth(booth);
    }
    writer->end(static_cast<int>(booths.size()), incomplete);
    return sink.take();
}

} // namespace report

#pragma once
// The report's four formats, each a Writer (app/report/report.h).
#include <memory>

#include "app/report/report.h"

namespace report {

std::unique_ptr<Writer> text_writer(const View& view, Sink& sink, bool utf8);
std::unique_ptr<Writer> csv_writer(const View& view, Sink& sink);
std::unique_ptr<Writer> json_writer(const View& view, Sink& sink);
std::unique_ptr<Writer> html_writer(const View& view, Sink& sink);

} // namespace report

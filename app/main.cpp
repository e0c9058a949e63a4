#include "app/pollwick.h"

int main(int argc, char** argv) {
    return pollwick_main(argc, argv);
}

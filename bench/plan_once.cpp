// Plans one generated drawing once, so that callgrind can count what planning costs at each
// size (instruction counts hold still on a loaded machine where times do not):
//   valgrind --tool=callgrind --toggle-collect='geometry::plan_path*' bench/plan_once sign 1000 top
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plan_drawings.h"
#include "planner.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: plan_once sign|grid PIECES auto|top|bottom\n");
        return 2;
    }
    const std::string drawing = argv[1];
    const int pieces = std::atoi(argv[2]);
    const geometry::Polys polys =
        drawing == "grid" ? geometry::bench::rect_grid(pieces) : geometry::bench::sign(pieces);
    const geometry::CutPath path = geometry::plan_path(polys, {0, 0}, true, argv[3], 10.0);
    std::printf("%zu segments\n", path.size());
    return 0;
}

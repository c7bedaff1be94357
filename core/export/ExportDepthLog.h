// Which depth lines a well log holds: depths matched on the grid of the vertical step, gaps padded or left out.
#pragma once

#include <vector>

// The measured depths of a borehole task arranged on the grid of the step (the negative vertical
// electrode spacing). Depths are matched by their grid index with a tolerance, never by exact
// floating-point equality, so 0.1 m steps and depths stored with rounding noise work.
// Most lines a padded well log may have: 100 km of borehole in 0.1 m steps.
constexpr int MaxDepthLogLines = 1000000;

class TDepthLog {
public:
    // One line of the file: the depth written and the measured line it shows (-1: a null line
    // that fills a gap).
    struct Row {
        double depth = 0.0;
        int line = -1;
    };
    struct Plan {
        std::vector<Row> data;     // the data section, largest depth first
        std::vector<Row> excluded; // measured lines left out (listed as comments), largest first
        double start = 0.0;        // STRT
        double stop = 0.0;         // STOP
    };

    // `depths` in any order, step != 0 (its sign is ignored: the log runs downwards). Depths
    // closer than the tolerance are one line.
    TDepthLog(const std::vector<double>& depths, double step);

    double step() const { return _step; }
    double tolerance() const { return _tolerance; }
    // The measured lines' depths, largest first (line i is lineDepths()[i]).
    const std::vector<double>& lineDepths() const { return _lines; }
    // The line of a measured depth; -1 when no line lies within the tolerance.
    int lineOf(double depth) const;
    // Runs of lines one step apart: the index of each run's first line, in line order.
    const std::vector<int>& runStarts() const { return _runStarts; }

    // Without padding (or with a single run) the data section holds the deepest run and the other
    // runs are excluded. With padding, gaps of whole steps between runs are filled with null lines;
    // what still does not fit the step (depths off the grid) is excluded as without padding.
    // Raises KXException when the padded log would have more than MaxDepthLogLines lines.
    Plan plan(bool pad) const;

private:
    double _step;
    double _tolerance;
    std::vector<double> _lines;
    std::vector<int> _runStarts;
};

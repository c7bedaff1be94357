/*
 * Arranges borehole depths on a downward grid of the step. The constructor sorts the depths
 * largest first, merges those within the tolerance into one line and marks where runs of lines one
 * step apart begin. lineOf finds a depth's line by binary search. plan turns the runs into the
 * data section, optionally filling gaps of whole steps with null lines.
 */
#include "core/export/ExportDepthLog.h"

#include "common/FloatText.h"
#include "common/KXException.h"

#include <algorithm>
#include <cmath>
#include <functional>

TDepthLog::TDepthLog(const std::vector<double>& depths, double step)
    : _step(-std::fabs(step)) // a log runs downwards whatever the sign of the stored spacing
    , _tolerance(std::fabs(step) * 1e-3)
{
    std::vector<double> sorted = depths;
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    for (const double d : sorted)
        if (_lines.empty() || _lines.back() - d > _tolerance)
            _lines.push_back(d);
    const double spacing = std::fabs(step);
    for (size_t i = 0; i < _lines.size(); ++i)
        if (i == 0 || std::fabs((_lines[i - 1] - _lines[i]) - spacing) > _tolerance)
            _runStarts.push_back(static_cast<int>(i));
}

int TDepthLog::lineOf(double depth) const
{
    // Lines are sorted largest first and lie more than the tolerance apart.
    const auto it = std::lower_bound(_lines.begin(), _lines.end(), depth + _tolerance, std::greater<double>());
    if (it != _lines.end() && std::fabs(*it - depth) <= _tolerance)
        return static_cast<int>(it - _lines.begin());
    return -1;
}

TDepthLog::Plan TDepthLog::plan(bool pad) const
{
    Plan result;
    if (_lines.empty())
        return result;
    const double spacing = std::fabs(_step);
    // Runs as lists of rows; with padding, a run whose next run lies a whole number of steps
    // further takes the null lines of the gap and the next run.
    std::vector<std::vector<Row>> runs;
    size_t nullLines = 0;
    for (size_t r = 0; r < _runStarts.size(); ++r) {
        const int first = _runStarts[r];
        const int end = r + 1 < _runStarts.size() ? _runStarts[r + 1] : static_cast<int>(_lines.size());
        bool joined = false;
        if (pad && !runs.empty()) {
            std::vector<Row>& previous = runs.back();
            const double gap = previous.back().depth - _lines[static_cast<size_t>(first)];
            const double steps = std::round(gap / spacing);
            // Only gaps of two or more steps that land on the grid are padded: a run ending at 4
            // and a next run starting at 2, step 1, give one null line at 3.
            if (steps >= 2 && std::fabs(gap - steps * spacing) <= _tolerance) {
                // One wrong depth (1e7 m) must not fill memory with null lines.
                if (!(steps - 1 + static_cast<double>(nullLines + _lines.size()) <= MaxDepthLogLines))
                    throw KXException(
                        QStringLiteral("The well log would have more than %1 depth lines: the depths reach from %2 to "
                                       "%3 m in steps of %4 m, deeper than any borehole. Check the stored depths, or "
                                       "export without padding.")
                            .arg(MaxDepthLogLines)
                            .arg(floatToStr(_lines.front()), floatToStr(_lines.back()), floatToStr(spacing)));
                const auto gapLines = static_cast<size_t>(steps) - 1;
                nullLines += gapLines;
                const double runStart = previous.front().depth;
                const size_t before = previous.size();
                for (size_t k = 1; k <= gapLines; ++k)
                    previous.push_back(Row{runStart + static_cast<double>(before - 1 + k) * _step, -1});
                joined = true;
            }
        }
        if (!joined)
            runs.emplace_back();
        for (int i = first; i < end; ++i)
            runs.back().push_back(Row{_lines[static_cast<size_t>(i)], i});
    }
    // The last run, holding the smallest depths, forms the data section; only measured lines of
    // the earlier runs are excluded, never their null lines.
    result.data = runs.back();
    for (size_t r = 0; r + 1 < runs.size(); ++r)
        for (const Row& row : runs[r])
            if (row.line >= 0)
                result.excluded.push_back(row);
    result.start = result.data.front().depth;
    // For example, start 10, four rows and step -1 give stop 7.
    result.stop = result.start + static_cast<double>(result.data.size() - 1) * _step;
    return result;
}

// Value-axis ticks at round values (1, 2 or 5 times a power of ten apart, counted from 0) that
// follow the axis through every range change, whatever odd limits the range has.
#pragma once

class QValueAxis;

namespace RoundTicks {

// The round step that divides `span` into at most about `intervals` parts.
double step(double span, int intervals);
// The axis' ticks at multiples of the round step of its range, labelled with as many decimals
// as the step needs, now and after every later change of its range.
void keep(QValueAxis* axis, int intervals = 8);

} // namespace RoundTicks

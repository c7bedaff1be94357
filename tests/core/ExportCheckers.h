// Structural checks of the export files: the rules the programs that read them rely on.
// Each returns the problems found (empty: the file is sound).
#pragma once

#include <string>
#include <vector>

namespace exportcheck {

using Problems = std::vector<std::string>;

// The file's lines split at CR LF; a bare CR or LF anywhere, or a missing final CR LF (when
// `finalLineEnd`), is a problem.
std::vector<std::string> crlfLines(const std::string& bytes, Problems& problems, bool finalLineEnd = true);

// Text table: the header line and every data line have the same number of TAB-ended fields.
// Returns the number of data lines through `dataLines`.
Problems checkTxt(const std::string& bytes, bool withSettings, int* dataLines = nullptr, int* columns = nullptr);
// Res2Dinv general array: announced count = data lines; tokens per line = 1 + 2 x electrodes + 1
// + the IP values the header's flag announces (1: one, 11: the window count of the time line);
// the electrode count is the line's first token; eight closing zeros; nothing after them.
Problems checkRes2dinv(const std::string& bytes);
// Res3Dinv: whole grid counts equal to the positions listed (ten to a line, increasing), the same
// line rules with (x, y) pairs and one IP value per line when "IP present".
Problems checkRes3dinv(const std::string& bytes);
// USF: /POINTS equals the data rows; every row has as many comma-separated fields as the column line.
Problems checkUsf(const std::string& bytes);
// LAS 1.20: sections in order, ten numbers per data line (whitespace-separated), STRT/STOP the
// first and last DEPT, consecutive DEPTs one STEP apart, excluded rows are comments.
Problems checkLas(const std::string& bytes);

std::string join(const Problems& problems);

} // namespace exportcheck

#include "tests/core/ExportCheckers.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

namespace exportcheck {

namespace {

std::optional<double> number(const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size())
        return std::nullopt;
    return v;
}

std::optional<long> integer(const std::string& token)
{
    long v = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    if (token.empty() || r.ec != std::errc() || r.ptr != token.data() + token.size())
        return std::nullopt;
    return v;
}

std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = line.find(sep, start);
        parts.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return parts;
        start = p + 1;
    }
}

std::vector<std::string> whitespaceTokens(const std::string& line)
{
    std::vector<std::string> tokens;
    std::istringstream in(line);
    std::string t;
    while (in >> t)
        tokens.push_back(t);
    return tokens;
}

std::string where(size_t lineIndex)
{
    return "line " + std::to_string(lineIndex + 1) + ": ";
}

// A cursor over the lines that records what is missing.
struct Reader {
    const std::vector<std::string>& lines;
    Problems& problems;
    size_t at = 0;
    bool more() const { return at < lines.size(); }
    const std::string& next(const char* what)
    {
        static const std::string empty;
        if (!more()) {
            problems.push_back(std::string("file ends before ") + what);
            return empty;
        }
        return lines[at++];
    }
    void expect(const std::string& text)
    {
        const size_t i = at;
        const std::string& l = next(text.c_str());
        if (i < lines.size() && l != text)
            problems.push_back(where(i) + "\"" + l + "\" where \"" + text + "\" belongs");
    }
    std::optional<long> expectInteger(const char* what)
    {
        const size_t i = at;
        const std::string& l = next(what);
        const auto v = integer(l);
        if (i < lines.size() && !v)
            problems.push_back(where(i) + what + " is not a whole number: \"" + l + "\"");
        return v;
    }
};

// The data lines of both DAT formats; `ipValues` per line after the resistance.
void checkDatLines(Reader& in, long count, int ipValues)
{
    for (long k = 0; k < count; ++k) {
        const size_t i = in.at;
        const std::string& l = in.next("the announced data lines");
        if (i >= in.lines.size())
            return;
        const std::vector<std::string> tokens = split(l, '\t');
        const auto electrodes = integer(tokens[0]);
        if (!electrodes || *electrodes < 2 || *electrodes > 4) {
            in.problems.push_back(where(i) + "data line does not start with 2, 3 or 4: \"" + l + "\"");
            continue;
        }
        const size_t expected = 1 + 2 * static_cast<size_t>(*electrodes) + 1 + static_cast<size_t>(ipValues);
        if (tokens.size() != expected)
            in.problems.push_back(where(i) + std::to_string(tokens.size()) + " tokens where the header announces " +
                                  std::to_string(expected) + ": \"" + l + "\"");
        for (size_t t = 1; t < tokens.size(); ++t)
            if (!number(tokens[t]))
                in.problems.push_back(where(i) + "token \"" + tokens[t] + "\" is not a number");
    }
}

void checkClosingZeros(Reader& in)
{
    for (int k = 0; k < 8; ++k)
        in.expect("0");
    if (in.more())
        in.problems.push_back(where(in.at) + "text after the eight closing zeros: \"" + in.lines[in.at] + "\"");
}

// The IP block after "Chargeability" and "mV/V": the number of IP values per data line.
int ipValuesOfTimeLine(Reader& in, long flag)
{
    in.expect("Chargeability");
    in.expect("mV/V");
    const size_t i = in.at;
    const std::vector<std::string> tokens = whitespaceTokens(in.next("the IP time line"));
    for (const std::string& t : tokens)
        if (!number(t))
            in.problems.push_back(where(i) + "time token \"" + t + "\" is not a number");
    if (flag == 1) {
        if (tokens.size() != 2)
            in.problems.push_back(where(i) + "a summed IP time line has 2 numbers, not " + std::to_string(tokens.size()));
        return 1;
    }
    const auto windows = tokens.empty() ? std::nullopt : integer(tokens[0]);
    if (!windows || *windows < 1) {
        in.problems.push_back(where(i) + "the multi-window time line does not start with the window count");
        return 0;
    }
    // count, delay and one length per window, on-time, off-time
    if (tokens.size() != static_cast<size_t>(*windows) + 4)
        in.problems.push_back(where(i) + "time line has " + std::to_string(tokens.size()) + " numbers, " +
                              std::to_string(*windows + 4) + " expected for " + std::to_string(*windows) + " windows");
    return static_cast<int>(*windows);
}

} // namespace

std::vector<std::string> crlfLines(const std::string& bytes, Problems& problems, bool finalLineEnd)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t p = bytes.find("\r\n", start);
        std::string line = bytes.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (line.find_first_of("\r\n") != std::string::npos)
            problems.push_back(where(lines.size()) + "a bare CR or LF inside the line");
        if (p == std::string::npos) {
            if (finalLineEnd && !line.empty())
                problems.push_back("the file does not end with CR LF");
            if (!finalLineEnd || !line.empty())
                lines.push_back(line);
            return lines;
        }
        lines.push_back(line);
        start = p + 2;
    }
}

Problems checkTxt(const std::string& bytes, bool withSettings, int* dataLines, int* columns)
{
    Problems problems;
    const std::vector<std::string> lines = crlfLines(bytes, problems, !withSettings);
    size_t header = 0;
    if (withSettings) {
        // The header line follows the empty line after the acquisition settings.
        size_t empties = 0;
        while (header < lines.size() && empties < 2)
            if (lines[header++].empty())
                ++empties;
    }
    if (header >= lines.size()) {
        problems.push_back("no header line");
        return problems;
    }
    const std::string& head = lines[header];
    if (head.empty() || head.back() != '\t')
        problems.push_back(where(header) + "the header line does not end with TAB");
    const size_t fields = split(head, '\t').size();
    if (columns)
        *columns = static_cast<int>(fields) - 1;
    size_t i = header + 1;
    int count = 0;
    for (; i < lines.size() && !lines[i].empty(); ++i, ++count) {
        if (lines[i].back() != '\t')
            problems.push_back(where(i) + "data line does not end with TAB");
        if (split(lines[i], '\t').size() != fields)
            problems.push_back(where(i) + std::to_string(split(lines[i], '\t').size() - 1) + " fields under " +
                               std::to_string(fields - 1) + " titles");
    }
    if (dataLines)
        *dataLines = count;
    if (withSettings) {
        if (i + 3 >= lines.size() || lines[i + 1] != std::string(79, '-') || lines[i + 2] != "Measurement log:")
            problems.push_back("the measurement log does not follow the data");
        else if (lines[i + 3] != "Time\t\t\tLatitude\tLongitude\tPos.Quality\tSource Type\tMeasID\tDescription")
            problems.push_back("the measurement log's column line is wrong");
        else
            for (size_t k = i + 4; k < lines.size(); ++k)
                if (split(lines[k], '\t').size() != 10) // time, latitude, longitude, quality each + empty, ...
                    problems.push_back(where(k) + "log entry without its 10 fields");
    } else if (i != lines.size()) {
        problems.push_back(where(i) + "text after the data lines");
    }
    return problems;
}

Problems checkRes2dinv(const std::string& bytes)
{
    Problems problems;
    const std::vector<std::string> lines = crlfLines(bytes, problems);
    Reader in{lines, problems};
    in.next("the title");
    const size_t spacingLine = in.at;
    if (!number(in.next("the unit spacing")))
        problems.push_back(where(spacingLine) + "the unit spacing is not a number");
    in.expect("11");
    in.expectInteger("the sub-array type");
    in.expect("Type of measurement (0=app.resistivity,1=resistance)");
    in.expectInteger("the type of measurement");
    const auto count = in.expectInteger("the number of data points");
    in.expectInteger("the x-location type");
    const size_t flagLine = in.at;
    const auto flag = in.expectInteger("the IP flag");
    int ipValues = 0;
    if (flag && *flag != 0) {
        if (*flag != 1 && *flag != 11)
            problems.push_back(where(flagLine) + "IP flag " + std::to_string(*flag) + " is neither 0, 1 nor 11");
        else
            ipValues = ipValuesOfTimeLine(in, *flag);
    }
    checkDatLines(in, count.value_or(0), ipValues);
    checkClosingZeros(in);
    return problems;
}

Problems checkRes3dinv(const std::string& bytes)
{
    Problems problems;
    const std::vector<std::string> lines = crlfLines(bytes, problems);
    Reader in{lines, problems};
    in.next("the title");
    const auto nx = in.expectInteger("the X grid count");
    const auto ny = in.expectInteger("the Y grid count");
    in.expect("Nonuniform grid");
    for (const auto& [axis, count] : {std::pair{"X", nx}, std::pair{"Y", ny}}) {
        in.expect(std::string(axis) + "-location of grid lines");
        if (!count || *count < 1) {
            problems.push_back(std::string(axis) + " grid count is not a positive whole number");
            return problems;
        }
        long listed = 0;
        double previous = -1e300;
        while (listed < *count) {
            const size_t i = in.at;
            const std::vector<std::string> tokens = split(in.next("the grid positions"), '\t');
            if (i >= lines.size())
                break;
            if (tokens.size() > 10 || (tokens.size() < 10 && listed + static_cast<long>(tokens.size()) != *count))
                problems.push_back(where(i) + std::to_string(tokens.size()) + " grid positions on a line");
            for (const std::string& t : tokens) {
                const auto v = number(t);
                if (!v || *v <= previous)
                    problems.push_back(where(i) + "grid position \"" + t + "\" is not a number above the last");
                previous = v.value_or(previous);
                ++listed;
            }
        }
        if (listed != *count)
            problems.push_back(std::string(axis) + ": " + std::to_string(listed) + " positions listed, " +
                               std::to_string(*count) + " announced");
    }
    in.expect("11");
    in.expectInteger("the sub-array type");
    in.expect("Type of measurement (0=app.resistivity,1=resistance)");
    in.expectInteger("the type of measurement");
    const auto count = in.expectInteger("the number of data points");
    int ipValues = 0;
    if (in.more() && lines[in.at] == "IP present") {
        ++in.at;
        ipValues = ipValuesOfTimeLine(in, 1);
    }
    checkDatLines(in, count.value_or(0), ipValues);
    checkClosingZeros(in);
    return problems;
}

Problems checkUsf(const std::string& bytes)
{
    Problems problems;
    const std::vector<std::string> lines = crlfLines(bytes, problems);
    Reader in{lines, problems};
    in.expect("//USF: Universal Sounding Format");
    in.expect("//SOUNDINGS: 1");
    in.expect("//END");
    in.expect("");
    while (in.more() && lines[in.at].rfind("!", 0) == 0)
        ++in.at;
    in.expect("");
    std::optional<long> points;
    while (in.more() && lines[in.at] != "/END") {
        const std::string& l = lines[in.at];
        if (l.rfind("/", 0) != 0 || l.find(":\t") == std::string::npos)
            problems.push_back(where(in.at) + "not a \"/KEY:<TAB>value\" record: \"" + l + "\"");
        if (l.rfind("/POINTS:\t", 0) == 0)
            points = integer(l.substr(9));
        ++in.at;
    }
    in.expect("/END");
    in.expect("");
    const size_t columnLine = in.at;
    const size_t columns = split(in.next("the column line"), ',').size();
    if (columnLine < lines.size() && lines[columnLine].rfind("INDEX,\tSPACING,\tMN,\tRESISTIVITY", 0) != 0)
        problems.push_back(where(columnLine) + "the column line is wrong");
    long rows = 0;
    while (in.more() && lines[in.at] != "/END") {
        const std::vector<std::string> fields = split(lines[in.at], ',');
        if (fields.size() != columns)
            problems.push_back(where(in.at) + std::to_string(fields.size()) + " fields under " +
                               std::to_string(columns) + " columns");
        for (size_t f = 0; f < fields.size(); ++f) {
            std::string v = fields[f];
            if (f > 0 && !v.empty() && v[0] == '\t')
                v.erase(0, 1);
            if (!number(v))
                problems.push_back(where(in.at) + "field \"" + fields[f] + "\" is not a number");
        }
        ++rows;
        ++in.at;
    }
    if (!points)
        problems.push_back("no /POINTS record");
    else if (*points != rows)
        problems.push_back("/POINTS announces " + std::to_string(*points) + ", the file has " + std::to_string(rows) +
                           " rows");
    in.expect("/END");
    in.expect("");
    in.expect("");
    in.expect("");
    if (in.more())
        problems.push_back("text after the closing empty lines");
    return problems;
}

Problems checkLas(const std::string& bytes)
{
    Problems problems;
    const std::vector<std::string> lines = crlfLines(bytes, problems);
    const char* sections[] = {"~V", "~W", "~C", "~A"};
    int section = -1;
    std::optional<double> strt, stop, step;
    int curves = 0;
    std::vector<double> depths;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("~", 0) == 0) {
            ++section;
            if (section > 3 || l.rfind(sections[section], 0) != 0)
                problems.push_back(where(i) + "section out of order: \"" + l + "\"");
            continue;
        }
        if (l.empty() || l[0] == '#')
            continue;
        if (section >= 0 && section <= 2) {
            // "MNEM.UNIT value:description", the mnemonic ended by the first dot, the unit by a blank
            const size_t dot = l.find('.');
            const size_t colon = l.find(':', dot == std::string::npos ? 0 : dot);
            if (dot == std::string::npos || colon == std::string::npos) {
                problems.push_back(where(i) + "header line without \".\" and \":\"");
                continue;
            }
            const std::string mnemonic = whitespaceTokens(l.substr(0, dot)).empty() ? "" : whitespaceTokens(l.substr(0, dot))[0];
            if (section == 2)
                ++curves;
            if (section != 1)
                continue;
            const size_t unitEnd = l.find(' ', dot);
            if (unitEnd == std::string::npos || unitEnd > colon) {
                problems.push_back(where(i) + "no blank between unit and value");
                continue;
            }
            const std::vector<std::string> value = whitespaceTokens(l.substr(unitEnd, colon - unitEnd));
            const auto v = value.size() == 1 ? number(value[0]) : std::nullopt;
            if (mnemonic == "STRT")
                strt = v;
            else if (mnemonic == "STOP")
                stop = v;
            else if (mnemonic == "STEP")
                step = v;
            else if (mnemonic == "NULL" && (!v || *v != -999.25))
                problems.push_back(where(i) + "NULL is not -999.25");
            if ((mnemonic == "STRT" || mnemonic == "STOP" || mnemonic == "STEP") && !v)
                problems.push_back(where(i) + mnemonic + " has no number");
        } else if (section == 3) {
            const std::vector<std::string> tokens = whitespaceTokens(l);
            if (tokens.size() != 10)
                problems.push_back(where(i) + std::to_string(tokens.size()) + " numbers on a data line, 10 curves");
            for (const std::string& t : tokens)
                if (!number(t))
                    problems.push_back(where(i) + "\"" + t + "\" is not a number");
            if (!tokens.empty())
                depths.push_back(number(tokens[0]).value_or(NAN));
        } else {
            problems.push_back(where(i) + "unexpected line: \"" + l + "\"");
        }
    }
    if (section != 3)
        problems.push_back("the file does not have the four sections");
    if (curves != 10)
        problems.push_back(std::to_string(curves) + " curves defined, 10 expected");
    if (!strt || !stop || !step) {
        problems.push_back("STRT, STOP or STEP missing");
        return problems;
    }
    if (depths.empty()) {
        problems.push_back("no data lines");
        return problems;
    }
    // DEPT has two decimals: compare within half a centimetre.
    if (std::fabs(depths.front() - *strt) > 0.005)
        problems.push_back("STRT " + std::to_string(*strt) + " is not the first depth " + std::to_string(depths.front()));
    if (std::fabs(depths.back() - *stop) > 0.005)
        problems.push_back("STOP " + std::to_string(*stop) + " is not the last depth " + std::to_string(depths.back()));
    for (size_t k = 1; k < depths.size(); ++k)
        if (std::fabs(depths[k] - depths[k - 1] - *step) > 0.0051)
            problems.push_back("depths " + std::to_string(depths[k - 1]) + " and " + std::to_string(depths[k]) +
                               " are not one STEP apart");
    return problems;
}

std::string join(const Problems& problems)
{
    std::string out;
    for (const std::string& p : problems)
        out += p + "\n";
    return out;
}

} // namespace exportcheck

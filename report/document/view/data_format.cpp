/*
 * Turns a cell's raw text into the text it shows, by the cell's data format: a format with a date
 * code is read as a date picture, and any other as a numeric picture of up to three sections for
 * positive, negative and zero values. A numeric picture is split at unquoted semicolons and each
 * section is parsed into tokens with its digit counts; the value is rounded through the settings'
 * fixed formatter before its digits are laid into the placeholders. A date picture is walked left
 * to right as runs of code letters. Names and separators from the settings are UTF-8 and are
 * converted to cp1251, and the cache keeps results per settings object, keyed by format and text.
 */
#include "data_format.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "text/cp1251.h"

namespace zentra::report {
namespace {

using text::FormatSettings;

// UTF-8 texts of the settings turned into the cp1251 bytes the grid keeps.
std::string cp(std::string_view utf8) {
    // A setting that cp1251 cannot hold gives a "?" instead of an exception, so formatting still
    // produces a text.
    try {
        return text::utf8ToCp1251(utf8);
    } catch (const text::EncodingError&) {
        return "?";
    }
}

// Only ASCII letters are lowered, and bytes above 127 stay as they are; this is enough for picture
// codes to match in either letter case.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Splits a picture into its sections at ";" outside quotes.
std::vector<std::string_view> splitSections(std::string_view p) {
    std::vector<std::string_view> out;
    // Holds the opening quote character while inside quotes, so a ";" inside '...' or "..." does
    // not split. An unclosed quote runs to the end of the picture.
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is pushed even when it is empty, so "0;" gives two sections, the second one
    // empty, and an empty picture gives one empty section; callers rely on there being at least
    // one part.
    out.push_back(p.substr(start));
    return out;
}

// One element of a numeric section: a digit placeholder, the decimal point, an exponent or a
// run of literal text.
struct Token {
    enum Kind { Zero, Hash, Point, Exponent, Literal } kind;
    std::string text;  // literal text; for Exponent "+" or "-"
    // The number of '0's after "E+" or "E-", at most 4; it is the least width of the printed
    // exponent.
    int expDigits = 0;
};

struct Section {
    std::vector<Token> tokens;
    bool grouping = false;
    int intPlaces = 0, intMin = 0;    // placeholders before the point; from the first "0" on
    int fracPlaces = 0, fracMin = 0;  // placeholders after the point; up to the last "0"
    bool scientific = false;
};

// Reads one section into tokens, noting grouping, digit counts and scientific notation.
Section parseSection(std::string_view s) {
    Section sec;
    bool afterPoint = false, afterExp = false, seenIntZero = false;
    // Adjacent literal text, whether quoted runs or stray characters, is merged into one token.
    auto literal = [&](std::string_view t) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
            sec.tokens.back().text += t;
        else
            sec.tokens.push_back({Token::Literal, std::string(t)});
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            // The quoted run becomes a literal, and an unclosed quote takes the rest of the
            // section. i stops on the closing quote, and the loop's increment steps past it.
            const size_t end = s.find(c, i + 1);
            const size_t stop = end == std::string_view::npos ? s.size() : end;
            literal(s.substr(i + 1, stop - i - 1));
            i = stop;
        } else if ((c == '0' || c == '#') && !afterExp) {
            sec.tokens.push_back({c == '0' ? Token::Zero : Token::Hash, {}});
            if (afterPoint) {
                ++sec.fracPlaces;
                // fracMin ends up as the position of the last '0': "0.0#0#" gives fracPlaces 4 and
                // fracMin 3.
                if (c == '0') sec.fracMin = sec.fracPlaces;
            } else {
                ++sec.intPlaces;
                if (c == '0') seenIntZero = true;
                // Once a '0' is seen, every later integer placeholder is required: "#0#" gives
                // intPlaces 3 and intMin 2.
                if (seenIntZero) ++sec.intMin;
            }
        } else if (c == '.' && !afterPoint && !afterExp) {
            afterPoint = true;
            sec.tokens.push_back({Token::Point, {}});
        } else if (c == ',' && !afterPoint && !afterExp) {
            sec.grouping = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-') && !afterExp) {
            Token t{Token::Exponent, std::string(1, s[i + 1])};
            // Steps over the letter and the sign, counts the zeros, then steps back one, because
            // the for loop advances i again.
            i += 2;
            while (i < s.size() && s[i] == '0' && t.expDigits < 4) {
                ++t.expDigits;
                ++i;
            }
            --i;
            // The token text becomes the letter followed by the sign, for example "E+";
            // applySection reads them as text[0] and text[1].
            t.text.insert(t.text.begin(), c);
            sec.tokens.push_back(t);
            afterExp = true;
            sec.scientific = true;
        } else {
            literal(std::string_view(&s[i], 1));
        }
    }
    return sec;
}

// Digits of |value| rounded half away from zero to `decimals`: integer part (no leading zeros,
// empty for zero) and exactly `decimals` fraction digits.
void roundedDigits(double value, int decimals, std::string& intDigits, std::string& fracDigits) {
    // A private settings object with '.' as the separator, so the string can be split at the dot
    // whatever separator the user has chosen.
    static const FormatSettings plain = [] {
        FormatSettings f;
        f.decimalSeparator = '.';
        return f;
    }();
    const std::string s = plain.formatFixed(std::fabs(value), decimals, false);
    const size_t dot = s.find('.');
    intDigits = s.substr(0, dot);
    fracDigits = dot == std::string::npos ? "" : s.substr(dot + 1);
    // Pads or cuts the fraction to exactly `decimals` digits.
    fracDigits.resize(static_cast<size_t>(decimals), '0');
    size_t nz = 0;
    while (nz < intDigits.size() && intDigits[nz] == '0')
        ++nz;
    // Leading zeros are removed, so 0.04 at one decimal gives an empty integer part and the
    // fraction "0".
    intDigits.erase(0, nz);
}

// Formats |value| (the sign is handled by the caller) with one parsed section.
std::string applySection(const Section& sec, double value, const FormatSettings& fs) {
    std::string intDigits, fracDigits;
    int exponent = 0;
    if (sec.scientific) {
        // The exponent is chosen so the mantissa has `lead` integer digits: 12345 with "00.0E+0"
        // gives lead 2, floor(log10) 4, exponent 3, and mantissa 12.345, shown as "12" and "3".
        const int lead = std::max(sec.intPlaces, 1);
        double mag = std::fabs(value);
        if (mag != 0) exponent = static_cast<int>(std::floor(std::log10(mag))) - (lead - 1);
        roundedDigits(mag / std::pow(10.0, exponent), sec.fracPlaces, intDigits, fracDigits);
        // For example, 9.96 with "0.0E+0" rounds to "10.0", which has two integer digits, so the
        // exponent becomes 1 and 0.996 is rounded again to "1.0".
        if (static_cast<int>(intDigits.size()) > lead) {  // rounding carried into a new digit
            ++exponent;
            roundedDigits(mag / std::pow(10.0, exponent), sec.fracPlaces, intDigits, fracDigits);
        }
    } else {
        roundedDigits(value, sec.fracPlaces, intDigits, fracDigits);
    }
    // Pads on the left with zeros up to intMin, so 5 with "000" gives "005". Zero has no integer
    // digits, so "#" shows nothing for it while "0" shows "0".
    while (static_cast<int>(intDigits.size()) < sec.intMin)
        intDigits.insert(intDigits.begin(), '0');
    // Trailing fraction zeros past fracMin are dropped: 1.5 with "0.0##" gives fracDigits "500",
    // which is cut to "5".
    size_t keep = fracDigits.size();
    while (static_cast<int>(keep) > sec.fracMin && fracDigits[keep - 1] == '0')
        --keep;
    fracDigits.resize(keep);

    const std::string group = cp(fs.thousandSeparator);
    const int len = static_cast<int>(intDigits.size());
    std::string out;
    int placeIndex = 0, fracIndex = 0;
    bool afterPoint = false;
    // Emits integer digit j, followed by a group separator where one belongs.
    auto emitDigit = [&](int j) {
        out += intDigits[static_cast<size_t>(j)];
        // rest counts the digits to the right of j, and a separator follows wherever rest is a
        // multiple of 3, giving 1234567 as "1,234,567". Scientific sections are never grouped.
        const int rest = len - 1 - j;
        if (sec.grouping && !sec.scientific && rest > 0 && rest % 3 == 0) out += group;
    };
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
            case Token::Zero:
            case Token::Hash:
                if (!afterPoint) {
                    // Digits are laid right to left into the placeholders; the leftmost
                    // placeholder takes every digit that does not fit.
                    const int pos = len - sec.intPlaces + placeIndex;
                    if (placeIndex == 0) {
                        for (int j = 0; j <= pos && j < len; ++j)
                            emitDigit(j);
                    } else if (pos >= 0) {
                        emitDigit(pos);
                    }
                    ++placeIndex;
                } else {
                    // Fraction digits dropped as trailing zeros print nothing, so "#" places after
                    // the point stay empty.
                    if (fracIndex < static_cast<int>(fracDigits.size()))
                        out += fracDigits[static_cast<size_t>(fracIndex)];
                    ++fracIndex;
                }
                break;
            case Token::Point:
                afterPoint = true;
                if (sec.intPlaces == 0) {  // ".00": integer digits go before the point
                    for (int j = 0; j < len; ++j)
                        emitDigit(j);
                }
                // The separator appears only when fraction digits remain, so 2 with "0.##" gives
                // "2".
                if (!fracDigits.empty()) out += fs.decimalSeparator;
                break;
            case Token::Exponent: {
                // Prints the letter, then '-' for a negative exponent or '+' only when the picture
                // asked for "E+", then the magnitude padded to expDigits. For example, 0.00123
                // with "0.00E+00" gives "1.23E-03".
                std::string e = std::to_string(std::abs(exponent));
                while (static_cast<int>(e.size()) < t.expDigits)
                    e.insert(e.begin(), '0');
                out += t.text[0];
                if (exponent < 0)
                    out += '-';
                else if (t.text[1] == '+')
                    out += '+';
                out += e;
                break;
            }
            case Token::Literal:
                out += t.text;
                break;
        }
    }
    return out;
}

// A section without placeholders prints only its literals, so the caller adds no minus sign to it.
bool hasDigits(const Section& s) {
    return s.intPlaces + s.fracPlaces > 0;
}

// True when |value| rounds to zero at the picture's decimals.
bool roundsToZero(const Section& sec, double value) {
    // A scientific section counts only an exact zero as zero. Other sections round at fracPlaces,
    // so 0.004 with "0.00" counts as zero.
    if (value == 0) return true;
    if (sec.scientific) return false;
    std::string i, f;
    roundedDigits(value, sec.fracPlaces, i, f);
    return i.empty() && f.find_first_not_of('0') == std::string::npos;
}

}  // namespace

const std::string& DataFormatErrorText() {
    // Built once on first use and kept for the life of the program, so callers may hold the
    // reference.
    static const std::string s = cp("# Формат #");
    return s;
}

bool IsDatePicture(std::string_view p) {
    char quote = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = lowerAscii(p[i]);
        if (quote) {
            if (p[i] == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // Any unquoted d, m, y, h or z, even one meant as literal text, makes the whole format a
        // date picture. "am/pm" is caught by its 'm'; 'n' and 's' alone are not enough.
        if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 'z') return true;
        if (c == 'a' && i + 4 <= p.size()) {
            std::string w;
            for (size_t k = 0; k < 4; ++k)
                w += lowerAscii(p[i + k]);
            if (w == "ampm") return true;
        }
    }
    return false;
}

std::optional<std::string> FormatNumberPicture(double value, std::string_view picture,
                                               const FormatSettings& fs) {
    // NaN and infinity cannot be shown; FormatCellText turns the nullopt into the error text.
    if (!std::isfinite(value)) return std::nullopt;
    std::vector<std::string_view> parts = splitSections(picture);
    std::vector<Section> secs;
    // Sections after the third are ignored.
    for (size_t i = 0; i < parts.size() && i < 3; ++i)
        secs.push_back(parseSection(parts[i]));
    assert(!secs.empty());
    // An empty picture (or first section) shows the number in its general form.
    if (parts[0].empty()) {
        std::string g = fs.formatGeneral(value);
        return g;
    }
    const Section& first = secs[0];
    // The first section's rounding decides what counts as zero, so -0.001 with "0.00;(0.00);-"
    // takes the zero section.
    const bool zero = roundsToZero(first, value);
    if (zero && secs.size() >= 3 && !parts[2].empty()) return applySection(secs[2], 0, fs);
    if (value < 0 && !zero) {
        // The negative section gets the magnitude, and its own literals carry any sign: -5 with
        // "0;(0)" gives "(5)".
        if (secs.size() >= 2 && !parts[1].empty()) return applySection(secs[1], -value, fs);
        std::string body = applySection(first, -value, fs);
        // Without a negative section, a minus sign is put in front, unless the section has no
        // digit placeholders.
        return hasDigits(first) ? "-" + body : body;
    }
    // A value that rounds to zero is formatted as exactly 0, so -0.001 with "0.00" shows "0.00"
    // with no minus sign.
    return applySection(first, zero ? 0.0 : value, fs);
}

std::string FormatDatePicture(const text::DateTime& dt, std::string_view p,
                              const FormatSettings& fs) {
    int y, mo, d;
    dt.date.toYmd(y, mo, d);
    auto pad = [](int v, int width) {
        std::string s = std::to_string(v);
        while (static_cast<int>(s.size()) < width)
            s.insert(s.begin(), '0');
        return s;
    };
    // A 12-hour clock is used when the picture holds an am/pm marker anywhere.
    bool twelve = false;
    {
        // The am/pm search covers the whole picture, quoted text included.
        std::string low;
        for (char c : p)
            low += lowerAscii(c);
        twelve = low.find("ampm") != std::string::npos || low.find("am/pm") != std::string::npos;
    }
    std::string out;
    // An h run sets afterHour, and every other code letter clears it; separators and other
    // literals leave it set. Thus "hh:mm" and "hh.mm" print minutes, while "dd.mm" prints the
    // month.
    bool afterHour = false;
    size_t i = 0;
    // Counts how often the code letter repeats from i, in either letter case; the switch below
    // then advances i by n.
    auto run = [&](char lower) {
        size_t n = 0;
        while (i + n < p.size() && lowerAscii(p[i + n]) == lower)
            ++n;
        return n;
    };
    auto startsWithNoCase = [&](std::string_view w) {
        if (i + w.size() > p.size()) return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (lowerAscii(p[i + k]) != w[k]) return false;
        return true;
    };
    while (i < p.size()) {
        const char raw = p[i];
        const char c = lowerAscii(raw);
        size_t n;
        if (raw == '"' || raw == '\'') {
            const size_t end = p.find(raw, i + 1);
            const size_t stop = end == std::string_view::npos ? p.size() : end;
            out += p.substr(i + 1, stop - i - 1);
            // With an unclosed quote, stop is the picture's size, and i moves past the end, which
            // ends the loop.
            i = stop + 1;
            continue;
        }
        if (startsWithNoCase("am/pm")) {
            const bool pm = dt.hour() >= 12;
            // "AM/PM" prints in upper case when its first letter is 'A', otherwise in lower case;
            // "ampm" always prints in upper case.
            const bool upper = raw == 'A';
            out += pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
            i += 5;
            afterHour = false;
            continue;
        }
        if (startsWithNoCase("ampm")) {
            out += dt.hour() >= 12 ? "PM" : "AM";
            i += 4;
            afterHour = false;
            continue;
        }
        switch (c) {
            case 'd':
                n = run('d');
                if (n == 1)
                    out += std::to_string(d);
                else if (n == 2)
                    out += pad(d, 2);
                else if (n == 3)
                    out += cp(fs.shortDayNames[dt.date.dayOfWeek() - 1]);
                else
                    out += cp(fs.longDayNames[dt.date.dayOfWeek() - 1]);
                afterHour = false;
                break;
            case 'm':
                n = run('m');
                // After an hour, one or two m's are minutes; three or more are still month names.
                if (afterHour && n <= 2)
                    out += n == 1 ? std::to_string(dt.minute()) : pad(dt.minute(), 2);
                else if (n == 1)
                    out += std::to_string(mo);
                else if (n == 2)
                    out += pad(mo, 2);
                else if (n == 3)
                    out += cp(fs.shortMonthNames[mo - 1]);
                else
                    out += cp(fs.longMonthNames[mo - 1]);
                afterHour = false;
                break;
            case 'y':
                n = run('y');
                // One or two y's give the last two digits of the year, zero-padded; three or more
                // give it padded to four.
                out += n <= 2 ? pad(y % 100, 2) : pad(y, 4);
                afterHour = false;
                break;
            case 'h': {
                n = run('h');
                int h = dt.hour();
                // On the 12-hour clock, hours 0 and 12 show as 12 and hour 13 shows as 1.
                if (twelve) h = h % 12 == 0 ? 12 : h % 12;
                out += n == 1 ? std::to_string(h) : pad(h, 2);
                afterHour = true;
                break;
            }
            case 'n':
                n = run('n');
                out += n == 1 ? std::to_string(dt.minute()) : pad(dt.minute(), 2);
                afterHour = false;
                break;
            case 's':
                n = run('s');
                out += n == 1 ? std::to_string(dt.second()) : pad(dt.second(), 2);
                afterHour = false;
                break;
            case 'z':
                n = run('z');
                // One or two z's show milliseconds unpadded; three or more pad them to three
                // digits.
                out += n < 3 ? std::to_string(dt.millisecond()) : pad(dt.millisecond(), 3);
                afterHour = false;
                break;
            case '/':
                n = 1;
                // '/' and ':' become the settings' separators, and any other character is copied
                // as it is.
                out += fs.dateSeparator;
                break;
            case ':':
                n = 1;
                out += fs.timeSeparator;
                break;
            default:
                n = 1;
                out += raw;
        }
        i += n;
    }
    return out;
}

TDisplayText FormatCellText(std::string_view text, std::string_view dataFormat, bool rawData,
                            const FormatSettings& fs) {
    static const std::string textual = cp("текстовый");
    if (rawData || dataFormat.empty()) return {std::string(text), false};
    // A format that holds the textual marker word, in any letter case, leaves the text as it is.
    if (text::lowerCp1251(dataFormat).find(textual) != std::string::npos)
        return {std::string(text), false};
    // Whatever comes before the first '=' is dropped; the picture is what follows it, or the whole
    // format when there is no '='.
    const size_t eq = dataFormat.find('=');
    const std::string_view picture =
        eq == std::string_view::npos ? dataFormat : dataFormat.substr(eq + 1);
    if (!IsDatePicture(picture)) {
        // Empty text is formatted as 0 under a numeric picture; text that does not parse as a
        // number gives the error text with Failed set.
        const std::optional<double> v = fs.parseNumber(text.empty() ? std::string_view("0") : text);
        if (!v) return {DataFormatErrorText(), true};
        std::optional<std::string> s = FormatNumberPicture(*v, picture, fs);
        if (!s) return {DataFormatErrorText(), true};
        return {std::move(*s), false};
    }
    // Empty text under a date picture shows nothing and does not count as a failure.
    if (text.empty()) return {};
    const std::optional<text::DateTime> dt = fs.parseDateTime(text);
    if (!dt) return {DataFormatErrorText(), true};
    return {FormatDatePicture(*dt, picture, fs), false};
}

const TDisplayText& TDisplayTextCache::Get(std::string_view text, std::string_view dataFormat,
                                           bool rawData, const FormatSettings& fs) {
    // When the map reaches this many entries, it is cleared as a whole rather than having single
    // entries removed.
    constexpr size_t kMaxEntries = 50000;
    // Raw texts and cells without a data format cost nothing to show.
    if (rawData || dataFormat.empty()) {
        // Kept in last_ so the returned reference stays valid until the next call.
        last_ = FormatCellText(text, dataFormat, rawData, fs);
        return last_;
    }
    // The cache recognises the settings only by address: another object clears the map, but a
    // change made inside the same object is not noticed.
    if (fs_ != &fs) {
        map_.clear();
        fs_ = &fs;
    }
    key_.clear();
    // The key is the format, a NUL, then the text, so format "a" with text "bc" never meets format
    // "ab" with text "c". The transparent hash lets find take a string_view without building a new
    // string.
    key_.append(dataFormat).append(1, '\0').append(text);
    auto it = map_.find(std::string_view(key_));
    if (it != map_.end()) return it->second;
    // References returned by earlier calls no longer refer to anything once the map is cleared
    // here or for new settings.
    if (map_.size() >= kMaxEntries) map_.clear();
    return map_.emplace(key_, FormatCellText(text, dataFormat, rawData, fs)).first->second;
}

}  // namespace zentra::report

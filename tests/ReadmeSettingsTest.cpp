// The README's tables of stored settings against the code: every stored name has a row, and
// every example ("`0.5` → -12.0dBFS"), default and saved default the README gives is what the
// meters make of that value and what their first save writes. And every hand-edited line the
// README shows ("`name = value` reads `value`") reads as it says, and every value it says a
// REFERENCE knob step writes is what it writes. A row or example that states a wrong figure fails
// here.

#include "BroltProcessor.h"
#include "ControlSteps.h"
#include "MeterRules.h"
#include "NumberText.h"
#include "PeakBallistics.h"
#include "PeakMeterSettings.h"
#include "SettingsKey.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "VuBallistics.h"
#include "VuFace.h"
#include "VuMeterSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

struct Row
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> examples; // value text, what it shows
    std::string defaultText, outsideText;                       // outsideText empty: as defaultText
    std::string savedText;                                      // empty: as defaultText
    int line = 0;
};

std::string trimmed (const std::string& s)
{
    const auto first = s.find_first_not_of (' ');
    return first == std::string::npos ? std::string() : s.substr (first, s.find_last_not_of (' ') - first + 1);
}

juce::StringArray readmeLines()
{
    juce::StringArray lines;
    juce::File (QIV_README).readLines (lines);
    return lines;
}

// The rows of the README's settings tables: lines "| `name` | control | meaning | examples | default |",
// the default cell "`0.5`", with what a value outside 0..1 reads as ("; outside 0..1: `0`") and
// what a first save writes ("; saved as `0.512499988`") where they differ from it.
std::vector<Row> readmeRows()
{
    const auto lines = readmeLines();

    static const std::regex rowStart ("^\\| `([A-Za-z]+)` \\|");
    static const std::regex example ("`([0-9.]+)` → ([^,]+)");
    static const std::regex defaults ("^`([0-9.]+)`(; outside 0\\.\\.1: `([0-9.]+)`)?(; saved as `([0-9.]+)`)?$");

    std::vector<Row> rows;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto text = lines[i].toStdString();
        std::smatch m;
        if (! std::regex_search (text, m, rowStart))
            continue;

        std::vector<std::string> cells;
        for (auto& cell : juce::StringArray::fromTokens (lines[i], "|", {}))
            cells.push_back (trimmed (cell.toStdString()));
        // "| a | b |" splits into an empty cell, the cells and another empty cell.
        EXPECT_EQ (cells.size(), 7u) << "README.md line " << i + 1 << " is not a row of five cells";
        if (cells.size() != 7u)
            continue;

        Row row;
        row.name = m[1];
        row.line = i + 1;
        for (std::sregex_iterator it (cells[4].begin(), cells[4].end(), example), end; it != end; ++it)
            row.examples.emplace_back ((*it)[1], trimmed ((*it)[2]));
        std::smatch d;
        EXPECT_TRUE (std::regex_match (cells[5], d, defaults))
            << "README.md line " << row.line << ": the default cell reads \"" << cells[5] << "\"";
        if (! d.empty())
        {
            row.defaultText = d[1];
            row.outsideText = d[3];
            row.savedText = d[5];
        }
        rows.push_back (row);
    }
    return rows;
}

std::string decibelsText (double ratio) { return std::to_string ((long) std::lround (20.0 * std::log10 (ratio))); }

// The over threshold as the README names it: a fixed distance over the reference level, or a
// level of full scale. Tried at two reference levels to tell which of the two it is.
std::string overThresholdText (const std::function<double (double invRefGain)>& threshold)
{
    const double a = threshold (1.0), b = threshold (4.0);
    if (a == b)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.2f dB over the reference", 20.0 * std::log10 (a));
        return text;
    }
    EXPECT_NEAR (a * 4.0, b, 1e-12) << "a threshold neither fixed nor relative to full scale";
    return decibelsText (a) + " dBFS";
}

std::string samplesText (double limit)
{
    const auto n = (long) limit;
    return std::to_string (n) + (n == 1 ? " sample" : " samples");
}

std::string attenuationText (double midGain) { return "M" + std::to_string (-std::stol (decibelsText (midGain))); }

// Qiv Brolt's M gain as its processor meters it: left = right reads, in mid/side, a mid of twice
// the input times the gain, and the needle follows at once with no integration.
double broltMidGain (float setting)
{
    peak::Settings settings;
    settings.settingsLoaded = true; // not read from the store (the test's own private folder)
    brolt::QivBroltAudioProcessor p (settings);
    p.setPlayConfigDetails (2, 2, fs, 512);
    p.prepareToPlay (fs, 512);
    p.preFilterL->type = BiquadFilter::passThrough;
    p.preFilterR->type = BiquadFilter::passThrough;
    p.setMeterSetting (peak::referenceType, 1.0f);
    p.setMeterSetting (peak::integrationType, 0.0f);
    p.setMeterSetting (peak::midAttenType, setting);
    p.setParameter (brolt::QivBroltAudioProcessor::lrmsIndex, 1.0f);

    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 0.25f);
    buffer.setSample (1, 0, 0.25f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return p.levelL / 0.5;
}

// What a meter shows for a stored value, by value name, in the README's words.
std::map<std::string, std::function<std::string (float)>> shownBy()
{
    const auto peakText = [] (int type)
    {
        return [type] (float v)
        {
            peak::Settings s;
            s.set (type, v, fs);
            return s.getText (type).toStdString();
        };
    };
    const auto vuText = [] (int type)
    {
        return [type] (float v)
        {
            vu::Settings s;
            s.set (type, v);
            return s.getText (type).toStdString();
        };
    };

    return {
        { "broltReference", peakText (peak::referenceType) },
        { "broltIntegration", peakText (peak::integrationType) },
        { "broltHold", peakText (peak::holdTimeType) },
        { "broltReturn", peakText (peak::returnTimeType) },
        { "broltOver",
          [] (float v)
          {
              peak::Settings s;
              s.set (peak::overCountType, v, fs);
              return samplesText (s.overCountLimit.load());
          } },
        { "broltOverReference",
          [] (float v)
          {
              peak::Settings s;
              s.set (peak::overReferenceType, v, fs);
              return overThresholdText ([&s] (double inv) { return peak::currentStep (s, inv).threshold; });
          } },
        { "broltMS", [] (float v) { return attenuationText (broltMidGain (v)); } },
        { "vuReference", vuText (vu::referenceType) },
        { "vuIntegration", vuText (vu::integrationType) },
        { "vuHold", vuText (vu::holdTimeType) },
        { "vuOver",
          [] (float v)
          {
              vu::Settings s;
              s.set (vu::overCountType, v);
              return samplesText (s.overCountLimit.load());
          } },
        { "vuOverRef",
          [] (float v)
          {
              vu::Settings s;
              s.set (vu::overReferenceType, v);
              const double overReference = s.overReference.load();
              return overThresholdText ([overReference] (double inv) { return vu::overThresholdFor (overReference, inv); });
          } },
        { "vuM", [] (float v) { return attenuationText (qiv::midGainFor (v)); } },
        { "vuType", [] (float v) { return std::string (vu::isTypeB (v) ? "B" : "A"); } },
        { "vuBacklit", [] (float v) { return std::to_string (vu::backlightRowFor (v)); } },
    };
}

std::map<std::string, qiv::SettingEntry> storedEntries()
{
    std::map<std::string, qiv::SettingEntry> entries;
    for (const auto& table : { peak::settingEntries(), vu::settingEntries() })
        for (const auto& e : table)
            entries.emplace (e.valueName, e);
    return entries;
}
} // namespace

TEST (ReadmeSettingsTest, EveryStoredNameHasOneRow)
{
    const auto rows = readmeRows();
    std::multiset<std::string> named;
    for (const auto& row : rows)
        named.insert (row.name);

    for (const auto& [name, entry] : storedEntries())
        EXPECT_EQ (named.count (name), 1u) << name << " should have exactly one row in README.md's settings tables";
    for (const auto& name : named)
        EXPECT_EQ (storedEntries().count (name), 1u) << "README.md has a row for " << name << ", which no meter stores";
}

TEST (ReadmeSettingsTest, ExamplesShowWhatTheMetersShow)
{
    const auto shown = shownBy();
    for (const auto& row : readmeRows())
    {
        const auto how = shown.find (row.name);
        ASSERT_NE (how, shown.end()) << "no rule known for " << row.name;

        // Each row shows at least both ends of the scale.
        std::set<std::string> values;
        for (const auto& [value, text] : row.examples)
        {
            values.insert (value);
            const float v = NumberText::parse (value);
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << row.name << " example " << value;
            EXPECT_EQ (how->second (v), text) << "README.md line " << row.line << ": " << row.name << " = " << value;
        }
        EXPECT_TRUE (values.count ("0") && values.count ("1")) << "README.md line " << row.line << ": " << row.name
                                                               << " should show the values 0 and 1";
    }
}

TEST (ReadmeSettingsTest, DefaultsAreWhatAMissingOrOutOfRangeValueReadsAs)
{
    const auto entries = storedEntries();
    for (const auto& row : readmeRows())
    {
        const auto e = entries.find (row.name);
        ASSERT_NE (e, entries.end()) << row.name;
        // What a missing line reads as, and what a value outside 0..1 reads as.
        EXPECT_EQ (NumberText::parse (row.defaultText), NumberText::parse (e->second.defaultText))
            << "README.md line " << row.line << ": default of " << row.name;
        const auto outside = row.outsideText.empty() ? row.defaultText : row.outsideText;
        EXPECT_EQ (NumberText::parse (outside), e->second.fallback)
            << "README.md line " << row.line << ": " << row.name << " outside 0..1";
    }
}

// What the first save writes to a file that holds none of a family's lines: every name appended
// with the value its meter holds, which is the README's default unless the row says what is saved.
TEST (ReadmeSettingsTest, AFirstSaveWritesWhatTheDefaultColumnSays)
{
    for (const auto* keyPath : { peak::keyPath, vu::keyPath })
        SettingsStore::fileForKey (keyPath).deleteFile();
    peak::Settings peakSettings;
    peakSettings.load (fs);
    ASSERT_TRUE (peakSettings.save());
    vu::Settings vuSettings;
    vuSettings.load();
    ASSERT_TRUE (vuSettings.save());

    juce::StringPairArray saved;
    for (const auto* keyPath : { peak::keyPath, vu::keyPath })
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (SettingsStore::fileForKey (keyPath).loadFileAsData (data)) << keyPath;
        saved.addArray (SettingsStore::parse (data.getData(), data.getSize()));
    }
    for (const auto& row : readmeRows())
    {
        const juce::String name (row.name);
        ASSERT_TRUE (saved.containsKey (name)) << row.name << " was not saved";
        EXPECT_EQ (saved[name].toStdString(), row.savedText.empty() ? row.defaultText : row.savedText)
            << "README.md line " << row.line << ": what a first save writes for " << row.name;
    }
}

// The hand-edited lines in the README's text, "`line` reads `value`" (a line break between the two
// counts as a blank), read by the store as the README says.
TEST (ReadmeSettingsTest, HandEditedLinesReadAsTheReadmeSays)
{
    const auto text = readmeLines().joinIntoString (" ").toStdString();
    static const std::regex example ("`([^`=]+=[^`]*)` reads `([^`]*)`");

    int examples = 0;
    for (std::sregex_iterator it (text.begin(), text.end(), example), end; it != end; ++it, ++examples)
    {
        const std::string line = (*it)[1], value = (*it)[2];
        const juce::String name (trimmed (line.substr (0, line.find ('='))));
        const auto values = SettingsStore::parse (line.data(), line.size());
        ASSERT_TRUE (values.containsKey (name)) << "README.md: `" << line << "` is no line of a value";
        EXPECT_EQ (values[name].toStdString(), value) << "README.md: `" << line << "`";
    }
    EXPECT_GT (examples, 0) << "README.md shows no \"`line` reads `value`\" example";
}

// What the README says a REFERENCE knob writes at a step ("step 7 (...) writes `0.291662008`"):
// the value the knobs store for that position, as a save writes it.
TEST (ReadmeSettingsTest, ReferenceKnobStepsWriteWhatTheReadmeSays)
{
    const auto text = readmeLines().joinIntoString (" ").toStdString();
    static const std::regex example ("step ([0-9]+)[^`]{0,60} writes `([0-9.]+)`");

    int examples = 0;
    for (std::sregex_iterator it (text.begin(), text.end(), example), end; it != end; ++it, ++examples)
    {
        const int step = std::stoi ((*it)[1]);
        const auto written = qiv::settingToText (qiv::scaledPosition (step, qiv::referenceKnobFactor));
        EXPECT_EQ (written.toStdString(), (*it)[2].str()) << "README.md: REFERENCE knob step " << step;
    }
    EXPECT_GT (examples, 0) << "README.md shows no \"step ... writes `value`\" example";
}

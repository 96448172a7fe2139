// The warnings of a dry run.
#include "inspect/dry_run_warnings.h"

#include <cstdlib>

#include "inspect/calendar_date.h"
#include "inspect/output.h"

namespace {

// The fields a warning is located by: a number, a text, or a record index
// that is null where there is no such record.
WarningField Number(std::string name, int64_t value) {
  return {std::move(name), WarningField::Kind::Number, value, {}};
}

WarningField Text(std::string name, std::string value) {
  return {std::move(name), WarningField::Kind::Text, 0, std::move(value)};
}

// The analysis writes -1 for no such record, and this turns it, like any negative index, into a
// Null field under the same name, so the field stays present where there is no record to give.
WarningField RecordOrNull(std::string name, int64_t record) {
  if (record < 0) return {std::move(name), WarningField::Kind::Null, 0, {}};
  return Number(std::move(name), record);
}

// "FIRST to LAST" of a time range.
std::string RangeText(const TimeRange& range) {
  return FormatLogTime(range.first) + " to " + FormatLogTime(range.last);
}

// "a year" or "N years", for a number of years either way.
std::string YearsText(int64_t years) {
  // The sign is dropped, so -3 gives "3 years" and -1 gives "a year"; AddYearsApart words the
  // direction itself.
  const int64_t count = std::llabs(years);
  return count == 1 ? std::string("a year") : std::to_string(count) + " years";
}

// history_out_of_order: the first record that starts before the one before
// it, and the records that take nothing for want of the spans passed over.
void AddHistoryOutOfOrder(std::vector<DryRunWarning>& warnings, const DryRunAnalysis& analysis) {
  if (analysis.firstOutOfOrder < 0) return;
  // The index is at least 1 here, because the walk compares from the second record on, so `k - 1`
  // names a record that exists: for 7 the message sets record 7 against record 6. The count of
  // records that take nothing includes record `k`.
  const int64_t k = analysis.firstOutOfOrder;
  warnings.push_back(
      {"history_out_of_order",
       "The history is out of time order: record " + std::to_string(k) + " starts at " +
           FormatLogTime(analysis.outOfOrderStart) + ", before record " + std::to_string(k - 1) +
           " (" + FormatLogTime(analysis.outOfOrderPreviousStart) +
           "); a record is offered only the spans that no record before it passed over, and " +
           Plural(analysis.takingNothingFromOutOfOrder, "record", "records") + " from record " +
           std::to_string(k) +
           (analysis.takingNothingFromOutOfOrder == 1 ? " on takes" : " on take") +
           " nothing. Sort the history by start time before the run.",
       {Number("record", k), Number("start", analysis.outOfOrderStart),
        Number("previous_start", analysis.outOfOrderPreviousStart),
        Number("taking_nothing", static_cast<int64_t>(analysis.takingNothingFromOutOfOrder))}});
}

// history_trailing_bytes: bytes after the last whole record, which a run
// keeps as they are.
void AddHistoryTrailingBytes(std::vector<DryRunWarning>& warnings, const DryRunAnalysis& analysis) {
  if (analysis.trailingBytes == 0) return;
  // The index of the last whole record, or -1 when there is none; -1 picks the wording about the
  // signature and becomes a null `after_record`. A history of 253 bytes has 2 of signature,
  // records 0 and 1, and 51 left over, so the warning tells of 51 bytes after record 1.
  const int64_t last = static_cast<int64_t>(analysis.historyRecords) - 1;
  warnings.push_back(
      {"history_trailing_bytes",
       "The history ends in " + Plural(analysis.trailingBytes, "byte", "bytes") + " after " +
           (last < 0 ? std::string("its signature, before any whole record")
                     : "its last whole record (record " + std::to_string(last) + ")") +
           (analysis.trailingBytes == 1
                ? std::string(": it is no record's, a run neither reads nor changes it")
                : std::string(": they are no record's, a run neither reads nor changes them")) +
           ", and no span is written there. A history whose length is not 2 plus a multiple "
           "of 100 bytes may have lost or gained bytes; look at its end.",
       {Number("bytes", static_cast<int64_t>(analysis.trailingBytes)),
        RecordOrNull("after_record", last)}});
}

// span_without_opening, one a span listed: a span that starts at time 0 (no
// opening line before its closing line, or an opening line whose time does
// not decode) reaches back over every record.
void AddSpansWithoutOpening(std::vector<DryRunWarning>& warnings, const DryRunAnalysis& analysis) {
  const std::vector<SpanWithoutOpening>& spans = analysis.spansWithoutOpening;
  for (size_t i = 0; i < spans.size(); ++i) {
    const SpanWithoutOpening& span = spans[i];
    // An open offset of 0 can mean no opening line or an opening line at the very start of the
    // log, and the span does not tell which, so the text for 0 names both. Another offset points
    // at an opening line that was found, which leaves its timestamp as the cause. `historyWalked`
    // is tested before `record`, because without a walk `record` is still -1 and would read as "no
    // record takes it".
    std::string message =
        "Span " + std::to_string(span.span) + " (closing line at offset " +
        std::to_string(span.closeOffset) + ") starts at time 0, 1970-01-01 00:00:00: " +
        (span.openOffset == 0
             ? "no opening line comes before its closing line (the log begins inside a "
               "session), or the timestamp of its opening line at offset 0 does not decode"
             : "the timestamp of its opening line at offset " + std::to_string(span.openOffset) +
                   " does not decode") +
        "; so it reaches back over every record, and " +
        (!analysis.historyWalked ? std::string("the first record it is offered takes it")
         : span.record >= 0      ? "record " + std::to_string(span.record) + " would take it"
                                 : std::string("no record takes it")) +
        ".";
    std::vector<WarningField> fields = {
        Number("span", span.span), Number("open_offset", span.openOffset),
        Number("close_offset", span.closeOffset), RecordOrNull("record", span.record)};
    // The spans beyond the kept ones are told of in the last warning of the list: with 23 counted
    // and 20 kept, the twentieth message ends by saying that 3 more spans start at time 0, and its
    // fields gain `more`. The warnings before it do not have that field.
    if (i + 1 == spans.size() && analysis.spanWithoutOpeningCount > spans.size()) {
      const uint64_t more = analysis.spanWithoutOpeningCount - spans.size();
      message += " ";
      message += Plural(more, "more span starts", "more spans start");
      message += " at time 0, not listed here.";
      fields.push_back(Number("more", static_cast<int64_t>(more)));
    }
    warnings.push_back({"span_without_opening", message, fields});
  }
}

// span_without_closing_time: spans whose closing line's time does not
// decode, so that they end at time 0.
void AddSpansWithoutClosingTime(std::vector<DryRunWarning>& warnings,
                                const DryRunAnalysis& analysis) {
  // Unlike the spans without an opening, these share one warning, located by the first of them,
  // with the total in `count`. A span that starts at time 0 is not among them even if it ends at 0
  // as well, since AnalyseSpans leaves it before looking at the end.
  if (analysis.firstSpanWithoutClosingTime < 0) return;
  const int64_t j = analysis.firstSpanWithoutClosingTime;
  warnings.push_back(
      {"span_without_closing_time",
       "Span " + std::to_string(j) + " (closing line at offset " +
           std::to_string(analysis.withoutClosingCloseOffset) +
           ") ends at time 0, 1970-01-01 00:00:00: the timestamp of its closing line does not "
           "decode, so the span ends before every record starts; the record it is offered uses "
           "it up and none takes it. " +
           Plural(analysis.spansWithoutClosingTime, "span ends", "spans end") + " so.",
       {Number("span", j), Number("open_offset", analysis.withoutClosingOpenOffset),
        Number("close_offset", analysis.withoutClosingCloseOffset),
        Number("count", static_cast<int64_t>(analysis.spansWithoutClosingTime))}});
}

// spans_on_one_line: spans that open and close on the same line, and the
// marker that makes their closing line an opening line too.
void AddSpansOnOneLine(std::vector<DryRunWarning>& warnings, const DryRunAnalysis& analysis) {
  if (analysis.firstSpanOnOneLine < 0) return;
  // The marker is empty when NameOneLineMarker could not read the line again or found neither
  // marker in it; the message then speaks of an opening marker in general. The message escapes the
  // marker's bytes, while the field `marker` gets them as they are.
  const std::string marker =
      analysis.oneLineMarker.empty()
          ? std::string("an opening marker")
          : "the opening marker \"" + EscapeLineText(analysis.oneLineMarker) + "\" (string " +
                std::to_string(analysis.oneLineMarkerString) + " of the language file)";
  warnings.push_back(
      {"spans_on_one_line",
       Plural(analysis.spansOnOneLine, "span opens and closes", "spans open and close") +
           " on one line, lasting no time: the first, span " +
           std::to_string(analysis.firstSpanOnOneLine) + ", at offset " +
           std::to_string(analysis.oneLineOffset) + ", whose closing line holds " + marker +
           " from its byte 16, so it is an opening line too. A span that opens and closes at "
           "once reaches into a record only where the record holds that one second; look at "
           "the language file's opening markers.",
       {Number("count", static_cast<int64_t>(analysis.spansOnOneLine)),
        Number("span", analysis.firstSpanOnOneLine), Number("offset", analysis.oneLineOffset),
        Text("marker", analysis.oneLineMarker), Number("string", analysis.oneLineMarkerString)}});
}

// spans_out_of_order: the first span that starts before the span before it.
void AddSpansOutOfOrder(std::vector<DryRunWarning>& warnings, const DryRunAnalysis& analysis) {
  // The warning is located by the first such span and counts them together: for starts 100, 50,
  // 60, 40 it names span 1, with starts 50 and 100, and a count of 2, since 40 is again less than
  // the start before it. Spans that start at time 0 are passed over, so "the span before it" is
  // the nearest earlier one with an opening.
  if (analysis.firstSpanOutOfOrder < 0) return;
  const int64_t j = analysis.firstSpanOutOfOrder;
  warnings.push_back(
      {"spans_out_of_order",
       "The log's spans are out of time order: span " + std::to_string(j) + " starts at " +
           FormatLogTime(analysis.spanOutOfOrderStart) + ", before the span before it (" +
           FormatLogTime(analysis.spanOutOfOrderPreviousStart) + "), and " +
           Plural(analysis.spansOutOfOrder, "span does", "spans do") +
           " so. The log's clock went back, or its lines lie more than a year apart and some "
           "were given the wrong year; a run offers spans in log order, so a span that starts "
           "before an earlier one can pass every record by.",
       {Number("span", j), Number("start", analysis.spanOutOfOrderStart),
        Number("previous_start", analysis.spanOutOfOrderPreviousStart),
        Number("count", static_cast<int64_t>(analysis.spansOutOfOrder))}});
}

// The no_match warning.
void AddNoMatch(std::vector<DryRunWarning>& warnings, const DryRunAnalysis& analysis) {
  // This expects an analysis whose history was walked: one of the log alone also has 0 matches and
  // 0 records, and would be told that the history is empty.
  if (analysis.matches != 0) return;
  // An empty history gets its own message, because `recordTimes` was then not widened and still
  // holds 0 to 0, which would print as a range in 1970.
  if (analysis.historyRecords == 0) {
    warnings.push_back({"no_match",
                        "The history file holds no records, so nothing can match.",
                        {Number("history_records", 0)}});
    return;
  }
  const TimeRange& spans = analysis.spanTimes;
  const TimeRange& records = analysis.recordTimes;
  std::string text = "No log span meets a history record: the log's spans run from " +
                     RangeText(spans) + ", the history's records from " + RangeText(records) + ".";
  // Both ends belong to the ranges, so touching counts as overlap: spans of 100-200 and records of
  // 200-300 overlap, records of 201-300 do not. The ranges are the extremes of whole sets, so they
  // can overlap without one span meeting one record, and the text then gives a further reason.
  const bool overlap = spans.first <= records.last && records.first <= spans.last;
  if (overlap && analysis.firstOutOfOrder >= 0) {
    text += " The history is out of time order (record " +
            std::to_string(analysis.firstOutOfOrder) + " starts before record " +
            std::to_string(analysis.firstOutOfOrder - 1) +
            "), and a record is offered only the spans that no record before it passed over.";
  } else if (overlap) {
    text += " The ranges overlap, but no span reaches into the time span of a record.";
  }
  warnings.push_back(
      {"no_match",
       text,
       {Number("spans_first", spans.first), Number("spans_last", spans.last),
        Number("records_first", records.first), Number("records_last", records.last)}});
}

// years_apart: on the advised date, some whole years from the dry run's or
// the history's last day, a run would match where the dry run matched
// nothing.
void AddYearsApart(std::vector<DryRunWarning>& warnings, const DryRunSetting& setting,
                   const DateAdvice& advice) {
  const std::string dateText = CalendarDateText(advice.date);
  // The sign gives the direction: 2 reads "2 years apart" and "2 years earlier", -1 reads "a year
  // apart" and "a year later". With 0 the date is the history's last day, no whole number of years
  // away, and both phrases are left out.
  const int64_t years = advice.years;
  // "They" refers to the two ranges in the no_match warning, so this one has to follow it. The
  // first letter of "log lines" is joined on separately because it opens the sentence when `years`
  // is 0.
  std::string message =
      (years != 0 ? "They lie about " + YearsText(years) + " apart: l" : std::string("L")) +
      "og lines carry no year, and it is inferred from the date " +
      CalendarDateText(setting.today) + "; on " + dateText + " (--today " + dateText + ") " +
      (years != 0 ? "the spans would fall " + YearsText(years) +
                        (years > 0 ? " earlier" : " later") + ", among the history's records, and "
                  : std::string("")) +
      "a run would print \"" + std::to_string(advice.matches) + " records matched\".";
  warnings.push_back({"years_apart",
                      message,
                      {Text("today", CalendarDateText(setting.today)), Text("date", dateText),
                       Number("matches", static_cast<int64_t>(advice.matches))}});
}

// The date on which a run would match more than on the dry run's.
void AddBetterDate(std::vector<DryRunWarning>& warnings, const DryRunSetting& setting,
                   const DryRunAnalysis& analysis, const DateAdvice& advice) {
  // The first figure comes from the dry run on today's date, the second from the one made again on
  // the advised date. The first may be 0, where the ranges overlap and yet nothing matched; this
  // warning then follows a no_match.
  const std::string today = CalendarDateText(setting.today);
  const std::string date = CalendarDateText(advice.date);
  warnings.push_back(
      {"better_date",
       "Log lines carry no year, and a run infers it from its date: a line of a month after "
       "the current month belongs to last year, the others to this year. On " +
           today + " a run would print \"" + std::to_string(analysis.matches) +
           " records matched\"; on " + date + " (--today " + date +
           "), when more of the log's "
           "lines take the year of the history's records, it would print \"" +
           std::to_string(advice.matches) +
           " records matched\". Run it on that date (faketime) if the log and the history "
           "belong together.",
       {Text("today", today), Number("today_matches", static_cast<int64_t>(analysis.matches)),
        Text("date", date), Number("matches", static_cast<int64_t>(advice.matches))}});
}

}  // namespace

std::vector<DryRunWarning> NamesCutWarnings(const DryRunSetting& setting) {
  if (!setting.words.namesCut) return {};
  const RunFiles& files = setting.words.files;
  const char* program = ProgramName(setting.program);
  // The two rules part where blanks come in pairs: with two blanks between `a` and `b`, the first
  // gives the words a and b, while the second ends the list after a.
  std::string rule = setting.program == LineReaderKind::Block
                         ? "every run of blanks and control bytes ends a word"
                         : "a blank or a control byte ends a word, and two in a row end the list";
  return {
      {"names_cut",
       std::string(program) + " joins its arguments into one command text and cuts it into " +
           "words (" + rule + "): given these names it would read the log " + files.log +
           ", patch the history " + files.history + " and read the language file " +
           files.language + ".",
       {Text("log", files.log), Text("history", files.history), Text("language", files.language),
        Number("words", static_cast<int64_t>(setting.words.words.size()))}}};
}

// The three looks are tested one by one, so swapped names can bring two warnings at once, for
// instance a history given as the language file and a language file given as the history.
std::vector<DryRunWarning> FileLooksWarnings(const DryRunSetting& setting) {
  const RunFiles& files = setting.words.files;
  const FileLooks& looks = setting.looks;
  std::vector<DryRunWarning> warnings;
  if (looks.languageLikeHistory) {
    warnings.push_back(
        {"language_looks_like_history",
         "The language file " + files.language +
             " looks like a history: it begins with F1 00, a history's signature, and its " +
             std::to_string(looks.languageSize) +
             " bytes are 2 and whole 100-byte records. A run takes it as its language file all "
             "the same, and its markers from whatever bytes stand where strings 2, 17, 467 and "
             "468 would; give the language file as the third name.",
         {Text("language", files.language),
          Number("bytes", static_cast<int64_t>(looks.languageSize))}});
  }
  // `role` is both the word in the message and the name of the field that holds the file name, so
  // rewording it renames the field.
  const auto languageLike = [&](const char* kind, const char* role, const std::string& name,
                                uint64_t strings, const char* where) {
    warnings.push_back({kind,
                        std::string("The ") + role + " " + name +
                            " looks like a language file: its first block is text in " +
                            Plural(strings, "NUL-ended string", "NUL-ended strings") +
                            ". Give the " + role + " as the " + where + " name.",
                        {Text(role, name), Number("strings", static_cast<int64_t>(strings))}});
  };
  if (looks.logLikeLanguage) {
    languageLike("log_looks_like_language", "log", files.log, looks.logStrings, "first");
  }
  if (looks.historyLikeLanguage) {
    languageLike("history_looks_like_language", "history", files.history, looks.historyStrings,
                 "second");
  }
  return warnings;
}

std::vector<DryRunWarning> LogWarnings(const DryRunSetting& setting,
                                       const DryRunAnalysis& analysis) {
  std::vector<DryRunWarning> warnings = NamesCutWarnings(setting);
  // The loop keeps the returned vector alive until it ends, so its elements can be moved from.
  for (DryRunWarning& looks : FileLooksWarnings(setting)) warnings.push_back(std::move(looks));
  const FileLooks& looks = setting.looks;
  // The look of the file is not enough: the reader has to be the one that ends a line only at CR.
  // With the Block reader the flag is ignored, and spans on one line are reported in the usual
  // way.
  const bool oneLine = setting.program == LineReaderKind::Text && looks.logReadAsOneLine;
  if (oneLine) {
    warnings.push_back(
        {"one_line_log",
         "The log's lines end in LF alone: its first " + std::to_string(looks.logExamined) +
             " bytes hold " + std::to_string(looks.logLineFeeds) +
             " line feeds and no CR, and brel-2 ends a line only at CR, so it reads them as "
             "one line and looks at its first 255 bytes only (brellin reads such a log line "
             "by line).",
         {Number("bytes", static_cast<int64_t>(looks.logExamined)),
          Number("line_feeds", static_cast<int64_t>(looks.logLineFeeds))}});
  }
  AddSpansWithoutOpening(warnings, analysis);
  AddSpansWithoutClosingTime(warnings, analysis);
  AddSpansOutOfOrder(warnings, analysis);
  // A log read as one long line opens and closes its spans on it: the
  // warning of that says why.
  if (!oneLine) AddSpansOnOneLine(warnings, analysis);
  return warnings;
}

std::vector<DryRunWarning> DryRunWarnings(const DryRunSetting& setting,
                                          const DryRunAnalysis& analysis,
                                          const DateAdvice& advice) {
  std::vector<DryRunWarning> warnings = LogWarnings(setting, analysis);
  AddHistoryOutOfOrder(warnings, analysis);
  AddHistoryTrailingBytes(warnings, analysis);
  AddNoMatch(warnings, analysis);
  // The no_match warning has been added by now, which the years_apart text leans on. `advice.kind`
  // holds one value, so at most one of the two advice warnings is added, and None adds neither.
  if (advice.kind == AdviceKind::YearsApart) AddYearsApart(warnings, setting, advice);
  if (advice.kind == AdviceKind::BetterDate) AddBetterDate(warnings, setting, analysis, advice);
  return warnings;
}

// The line carries the message alone, without the warning's kind or fields. The newline is added
// here, so the messages are written without one.
std::string WarningLine(const DryRunWarning& warning) {
  return "warning: " + warning.message + "\n";
}

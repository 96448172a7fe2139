// Tests of the record printer where the whole-program tests reach it only in
// part: the records that worker threads format, across the ends of their
// batches and with lists and lines of every length, are the bytes this
// thread writes, in every format.
#include "inspect/record_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/byte_comparison.h"

namespace {

const std::vector<RecordField> Fields = {
    {"index", FieldKind::Index},      {"time", FieldKind::TimeSpan},
    {"takes", FieldKind::NumberList}, {"offset", FieldKind::Number},
    {"changes", FieldKind::Flag},     {"text", FieldKind::Line, "text: "}};

// What the printer writes for `count` records in `format`, formatted on
// worker threads or with `pooled` false on this thread alone.
std::string Printed(OutputFormat format, bool pooled, int count) {
  testing::internal::CaptureStdout();
  RecordPrinter printer;
  StartRecords(printer, format, Fields, pooled);
  std::vector<int32_t> list;
  for (int i = 0; i < count; ++i) {
    list.assign(static_cast<size_t>(i % 4), i);
    // Lines of 0 to 299 bytes, with bytes a table escapes.
    const std::string line(static_cast<size_t>(i % 300), i % 7 == 0 ? '\t' : static_cast<char>(i));
    const FieldValue values[] = {NumberValue(i),
                                 TimeSpanValue(1795162667 + i, i % 5 == 0 ? -i : i),
                                 ListValue(list.data(), list.size()),
                                 NumberValue(int64_t{1} << (i % 40)),
                                 NumberValue(i % 2),
                                 LineValue(line)};
    PrintRecord(printer, values);
  }
  FinishRecords(printer, nlohmann::ordered_json{{"count", count}});
  FinishOutput();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(RecordPrinter, WorkersWriteWhatThisThreadWrites) {
  if (FormatWorkerCount() == 0) GTEST_SKIP() << "one processor: the printer starts no worker";
  // The first batch on this thread, three full batches and a part of one on
  // the workers.
  const int count = 4 * 4096 + 17;
  for (OutputFormat format : {OutputFormat::Text, OutputFormat::Tsv, OutputFormat::Json}) {
    SCOPED_TRACE(static_cast<int>(format));
    EXPECT_SAME_BYTES(Printed(format, true, count), Printed(format, false, count));
  }
}

}  // namespace

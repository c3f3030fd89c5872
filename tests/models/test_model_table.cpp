// The model table: the names and programs other programs and the instruments rely on.
#include <gtest/gtest.h>

#include <set>

#include "models/instrument_model.h"

namespace {

using models::modelFor;

// Names come by type code. Codes 12 through 254 and negative codes read "unknown", code 0 reads
// "Unknown", and code 255 alone gets the empty name.
TEST(ModelTable, TypeNamesAndModulesByCode) {
  EXPECT_EQ(models::typeName(0), "Unknown");
  EXPECT_EQ(models::typeName(1), "Halden 4 USB");
  EXPECT_EQ(models::typeName(11), "Halden 1000EC");
  EXPECT_EQ(models::typeName(12), "unknown");
  EXPECT_EQ(models::typeName(254), "unknown");
  EXPECT_EQ(models::typeName(255), "");
  EXPECT_EQ(models::typeName(-1), "unknown");

  // Exactly these nine codes have a module. The loop over all 256 codes fails for any other code
  // that gains one, or for any of these that loses one.
  const std::set<int> withModule = {1, 3, 4, 5, 6, 7, 8, 10, 11};
  std::set<std::string_view> programs, classes;
  for (int code = 0; code < 256; ++code) {
    const auto& m = modelFor(code);
    EXPECT_EQ(m.hasModule(), withModule.count(code) == 1) << code;
    if (!m.hasModule()) continue;
    // Each module's program and window class must be unique, so that a program name or window
    // class picks out one model.
    EXPECT_TRUE(programs.insert(m.module.program).second) << code;
    EXPECT_TRUE(classes.insert(m.module.windowClass).second) << code;
    // The reverse lookup must return the very table entry, compared by address, not an equal copy.
    EXPECT_EQ(models::modelForProgram(m.module.program), &m) << code;
  }
  EXPECT_EQ(models::modelForProgram(""), nullptr);
  EXPECT_EQ(models::modelForProgram("Fendril"), nullptr);

  const auto& nimbrel = modelFor(6);
  EXPECT_EQ(nimbrel.module.captionPrefix, "Nimbrel 200 #");
  EXPECT_TRUE(nimbrel.module.quoteParameter);
  EXPECT_EQ(nimbrel.serialRoom, 15u);
  EXPECT_EQ(modelFor(11).module.captionPrefix, "Halden 1000 EC #");
  // The hub finds a module window by this caption, and the module sets it: one trailing blank.
  EXPECT_EQ(modelFor(11).module.caption("4711"), "Halden 1000 EC #4711 ");
}

TEST(ModelTable, FamiliesByCode) {
  using models::RecordLayout;
  using models::ReportFamily;
  for (int code : {1, 3, 4, 7}) EXPECT_EQ(modelFor(code).reports, ReportFamily::CountRate) << code;
  for (int code : {5, 6, 8, 10, 11}) EXPECT_EQ(modelFor(code).reports, ReportFamily::DataLogging) << code;
  EXPECT_EQ(modelFor(2).reports, ReportFamily::TwoChannel);
  // Codes outside the decoded families, 255 among them, fall to Undecoded rather than failing.
  for (int code : {0, 9, 12, 255}) EXPECT_EQ(modelFor(code).reports, ReportFamily::Undecoded) << code;
  EXPECT_EQ(modelFor(6).layout, RecordLayout::ByteFlags);
  for (int code : {5, 8, 9, 10, 11}) EXPECT_EQ(modelFor(code).layout, RecordLayout::PackedFlags) << code;
  for (int code : {0, 1, 2, 3, 4, 7, 12}) EXPECT_FALSE(modelFor(code).logsData()) << code;
}

TEST(ModelTable, DisplayUnitNamesDifferByModel) {
  struct Case {
    int type, code;
    const char* name;
  };
  const Case cases[] = {
      {8, 0, "cpm"},      {8, 1, "cps"},          {8, 2, "uR/h"},    {6, 2, "mR/h"},    {5, 2, "mR/h"},
      {10, 2, "uR/h"},    {8, 3, "uSv/h"},        {8, 4, "dpm C-14"}, {5, 11, "dpm Alpha"},
      {8, 14, "Bq Cs-137"}, {8, 19, "Bq Alpha"},  {10, 4, "???"},    {6, 12, "???"},    {8, 20, "TOTAL"},
      {8, 23, "mR/h"},    {10, 23, "mR/h"},       {11, 23, "mR/h"},  {6, 23, "???"},    {5, 23, "???"},
      {8, 21, "???"},     {8, 255, "???"},
  };
  for (const Case& c : cases) EXPECT_EQ(models::unitName(modelFor(c.type), c.code), c.name) << c.type << "/" << c.code;
}

}  // namespace

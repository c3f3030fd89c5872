/*
 * Checks Status::fromErrno one errno at a time: each value must give its Fault kind, must not be
 * ok, and must give a describe() text containing the listed words. Status::success() is ok.
 */
#include "platform/status.h"

#include <cerrno>
#include <gtest/gtest.h>

using platform::Fault;
using platform::Status;

TEST(Status, ErrnoKindsAndWords) {
  struct Case { int err; Fault fault; const char* words; };
  const Case cases[] = {
      {EACCES, Fault::NoAccess, "udev rule"},
      {ENOENT, Fault::NotFound, "Not found: /x"},
      {ENODEV, Fault::DeviceGone, "disconnected"},
      {EIO, Fault::System, "/x: Input/output error"},
  };
  for (const auto& c : cases) {
    Status s = Status::fromErrno(c.err, "/x");
    EXPECT_EQ(s.fault, c.fault) << c.err;
    EXPECT_FALSE(s.ok());
    EXPECT_NE(describe(s).find(c.words), std::string::npos) << describe(s);
  }
  EXPECT_TRUE(Status::success().ok());
}

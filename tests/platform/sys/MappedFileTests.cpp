#include <gtest/gtest.h>

#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/MappedFile.h"
#include "support/TemporaryDirectory.h"

using platform::sys::MappedFile;

TEST(MappedFile, MapsRegularFilesAndReadsWhatCannotBeMapped) {
    testsupport::TemporaryDirectory folder;
    const std::string contents("bytes\0with a zero", 17);
    const MappedFile mapped(folder.write("data.bin", contents));
    EXPECT_TRUE(mapped.isMapped());
    EXPECT_EQ(mapped.bytes(), contents);

    const MappedFile empty(folder.write("empty.bin", ""));
    EXPECT_TRUE(empty.bytes().empty());
    // Files whose size the system does not know are read instead.
    const MappedFile proc("/proc/self/status");
    EXPECT_FALSE(proc.isMapped());
    EXPECT_NE(proc.bytes().find("Name:"), std::string_view::npos);

    EXPECT_THROW(MappedFile(folder / "absent.bin"), platform::SystemError);
    EXPECT_THROW(MappedFile(folder.path()), platform::SystemError);
}

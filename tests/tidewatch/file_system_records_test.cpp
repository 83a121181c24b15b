/*
 * Table-driven reading tests for the file-system records Statfs, ESFD, AttrList and ESThreadState,
 * run through the shared ReadingTable suite. Each row names a record, a JSON fixture and edits to
 * that fixture, addressed by paths such as /f_fsid. A `fails` row expects a ReadingFailure kind,
 * the path where reading stopped and, for a missing key, that key. A `reads` row expects the given
 * texts in the record's written JSON. caseName turns each row's first argument into the test name.
 */
#include "tidewatch/model/file_system_records.hpp"

#include <gtest/gtest.h>

#include "model_test_support.hpp"

namespace model_test {
namespace {

using Kind = tidewatch::ReadingFailure::Kind;

// f_fsid accepts arrays of any length, including empty and three elements, but a bad element is
// reported with its index, as in f_fsid[0]. A null pipe reads like an absent one and is left out
// of the output. The AttrList bitmaps keep values at both ends, -2147483648 and 4294967295.
// ESThreadState writes back only flavor and drops the fixture's extra keys.
INSTANTIATE_TEST_SUITE_P(
    FileSystem, ReadingTable,
    ::testing::Values(
        fails("FsidAsNumber", "Statfs", "statfs.json", {set("/f_fsid", "5")}, Kind::typeMismatch,
              "f_fsid"),
        fails("FsidElementAsString", "Statfs", "statfs.json", {set("/f_fsid", R"(["1",2])")},
              Kind::typeMismatch, "f_fsid[0]"),
        fails("FsidElementNull", "Statfs", "statfs.json", {set("/f_fsid", "[1,null]")},
              Kind::valueNotFound, "f_fsid[1]"),
        fails("StatfsWithoutMountSource", "Statfs", "statfs.json", {remove("/f_mntfromname")},
              Kind::keyNotFound, "<root>", "f_mntfromname"),
        reads("FsidEmpty", "Statfs", "statfs.json", {set("/f_fsid", "[]")}, {R"("f_fsid":[])"}),
        reads("FsidOfThree", "Statfs", "statfs.json", {set("/f_fsid", "[1,-2,3]")},
              {R"("f_fsid":[1,-2,3])"}),
        fails("PipeEmptyObject", "ESFD", "fd_with_pipe.json", {set("/pipe", "{}")},
              Kind::keyNotFound, "pipe", "pipe_id"),
        fails("PipeIdAsString", "ESFD", "fd_with_pipe.json", {set("/pipe/pipe_id", R"("7")")},
              Kind::typeMismatch, "pipe.pipe_id"),
        reads("WithoutPipe", "ESFD", "fd_without_pipe.json", {}, {R"({"fd":0,"fdtype":1})"}),
        reads("PipeNull", "ESFD", "fd_with_pipe.json", {set("/pipe", "null")},
              {R"({"fd":3,"fdtype":6})"}),
        reads("PipeWhateverTheFdtype", "ESFD", "fd_without_pipe.json",
              {set("/fd", "1"), set("/pipe", R"({"pipe_id":9})")},
              {R"({"fd":1,"fdtype":1,"pipe":{"pipe_id":9}})"}),
        fails("BitmapcountAsString", "AttrList", "attrlist.json", {set("/bitmapcount", R"("5")")},
              Kind::typeMismatch, "bitmapcount"),
        reads("BitmapsWithAnyBits", "AttrList", "attrlist.json", {},
              {R"("commonattr":-2147483648)", R"("fileattr":4294967295)"}),
        fails("ThreadStateEmpty", "ESThreadState", "thread_state_extra_keys.json",
              {remove("/flavor")}, Kind::keyNotFound, "<root>", "flavor"),
        reads("ThreadStateKeepsOnlyTheFlavor", "ESThreadState", "thread_state_extra_keys.json", {},
              {R"({"flavor":6})"})),
    caseName);

}  // namespace
}  // namespace model_test

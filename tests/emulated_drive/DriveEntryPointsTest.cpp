// The emulated drive's answers to what other programs ask of a drive, seen
// through the entry points those programs use: the older stat calls,
// realpath, duplicated descriptors, the block layer's SG ioctls, and
// MODE SELECT's sector size and what it does to READ(10). The library is
// linked into this test, so its open, stat and ioctl come first.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"

extern "C" int __xstat(int version, const char* path, struct stat* info);
extern "C" int __fxstat(int version, int fd, struct stat* info);

namespace {

constexpr int kSector = 2352;
constexpr int kAudioSectors = 10, kDataSectors = 5;

struct Reply {
  int status = -1;
  int key = 0, asc = 0, ascq = 0;
  std::vector<std::uint8_t> data;
};

class DriveEntryPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // An audio track of ten sectors, then a mode 1 track of five, every
    // byte telling its sector and place.
    std::ofstream(folder / "disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                       << "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:10\n";
    bin.resize((kAudioSectors + kDataSectors) * kSector);
    for (std::size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<std::uint8_t>(i * 7 + i / kSector);
    std::ofstream(folder / "disc.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
    ::setenv("QUORVANE_EMULATED_NODE", node.c_str(), 1);
    ::setenv("QUORVANE_EMULATED_STATE", (folder / "state").c_str(), 1);
    ::setenv("QUORVANE_EMULATED_DISC", (folder / "disc.cue").c_str(), 1);
    fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    if (fd >= 0) ::close(fd);
    for (const char* name : {"QUORVANE_EMULATED_NODE", "QUORVANE_EMULATED_STATE", "QUORVANE_EMULATED_DISC"}) {
      ::unsetenv(name);
    }
  }

  Reply Command(std::vector<std::uint8_t> cdb, int direction, std::vector<std::uint8_t> data) {
    sg_io_hdr header{};
    std::uint8_t sense[32] = {};
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(cdb.size());
    header.cmdp = cdb.data();
    header.dxfer_direction = direction;
    header.dxfer_len = static_cast<unsigned>(data.size());
    header.dxferp = data.data();
    header.sbp = sense;
    header.mx_sb_len = sizeof sense;
    header.timeout = 10000;
    Reply reply;
    if (::ioctl(fd, SG_IO, &header) != 0) return reply;
    reply.status = header.status;
    reply.key = sense[2] & 0x0f;
    reply.asc = sense[12];
    reply.ascq = sense[13];
    data.resize(data.size() - static_cast<std::size_t>(header.resid));
    reply.data = data;
    return reply;
  }

  // MODE SELECT(6) of a header and one block descriptor, PF set.
  Reply SelectBlockLength(int length, int density = 0) {
    std::vector<std::uint8_t> list{0, 0, 0, 8, static_cast<std::uint8_t>(density), 0, 0, 0, 0,
                                   static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length)};
    return Command({0x15, 0x10, 0, 0, static_cast<std::uint8_t>(list.size()), 0}, SG_DXFER_TO_DEV, list);
  }

  Reply Read10(int lba, int count, std::size_t bytes) {
    return Command({0x28, 0, 0, 0, 0, static_cast<std::uint8_t>(lba), 0, 0, static_cast<std::uint8_t>(count), 0},
                   SG_DXFER_FROM_DEV, std::vector<std::uint8_t>(bytes));
  }

  std::vector<std::uint8_t> Image(std::size_t from, std::size_t length) const {
    return {bin.begin() + static_cast<long>(from), bin.begin() + static_cast<long>(from + length)};
  }

  test_support::TempFolder folder{"quorvane-entry-points"};
  std::string node = folder / "sr0";  // nothing at this path: the library answers for it
  std::vector<std::uint8_t> bin;
  int fd = -1;
};

TEST_F(DriveEntryPoints, OlderStatCallsAndRealpathSeeTheNode) {
  struct stat info {};
  ASSERT_EQ(__xstat(1, node.c_str(), &info), 0);
  EXPECT_TRUE(S_ISBLK(info.st_mode));
  ASSERT_EQ(__fxstat(1, fd, &info), 0);
  EXPECT_TRUE(S_ISBLK(info.st_mode));
  EXPECT_NE(__xstat(1, (folder / "nothing").c_str(), &info), 0);

  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(node.c_str(), resolved), nullptr);
  EXPECT_EQ(std::string(resolved), node);
}

TEST_F(DriveEntryPoints, ADuplicatedDescriptorIsTheSameOpen) {
  int copy = ::dup(fd);
  ASSERT_GE(copy, 0);
  int moved = ::fcntl(copy, F_DUPFD_CLOEXEC, 50);
  ASSERT_GE(moved, 50);
  ::close(fd);
  fd = -1;
  // The node stays open through the copies, and each answers as the node.
  int version = 0;
  EXPECT_EQ(::ioctl(copy, SG_GET_VERSION_NUM, &version), 0);
  EXPECT_GE(version, 30000);
  ::close(copy);
  EXPECT_EQ(::ioctl(moved, CDROM_DRIVE_STATUS, 0), CDS_DISC_OK);
  ::close(moved);
  EXPECT_NE(::ioctl(moved, CDROM_DRIVE_STATUS, 0), CDS_DISC_OK);
}

TEST_F(DriveEntryPoints, TheBlockLayersSgIoctls) {
  EXPECT_EQ(::ioctl(fd, SG_GET_TIMEOUT, 0), 6000) << "sixty seconds by default";
  int timeout = 3000;
  ASSERT_EQ(::ioctl(fd, SG_SET_TIMEOUT, &timeout), 0);
  EXPECT_EQ(::ioctl(fd, SG_GET_TIMEOUT, 0), 3000);
  timeout = -1;
  EXPECT_EQ(::ioctl(fd, SG_SET_TIMEOUT, &timeout), -1);

  int size = 1 << 30;
  ASSERT_EQ(::ioctl(fd, SG_SET_RESERVED_SIZE, &size), 0);
  ASSERT_EQ(::ioctl(fd, SG_GET_RESERVED_SIZE, &size), 0);
  EXPECT_EQ(size, 120 * 1024) << "capped at what one command may move";
  size = -1;
  EXPECT_EQ(::ioctl(fd, SG_SET_RESERVED_SIZE, &size), -1);
  EXPECT_EQ(errno, EINVAL);

  int emulated = 0;
  ASSERT_EQ(::ioctl(fd, SG_EMULATED_HOST, &emulated), 0);
  EXPECT_EQ(emulated, 1);
  // The sg driver's own ioctls are not a block device's.
  int entries = 0;
  EXPECT_EQ(::ioctl(fd, SG_GET_SG_TABLESIZE, &entries), -1);
  EXPECT_EQ(errno, ENOTTY);
}

TEST_F(DriveEntryPoints, ModeSelectSetsTheSectorSizeReadTenReads) {
  // At the default 2048 bytes READ(10) reads a data sector's user data and
  // refuses audio.
  Reply data = Read10(kAudioSectors + 1, 1, 2048);
  ASSERT_EQ(data.status, 0);
  EXPECT_EQ(data.data, Image((kAudioSectors + 1) * kSector + 16, 2048));
  Reply audio = Read10(2, 2, 2 * kSector);
  EXPECT_EQ(audio.status, 2);
  EXPECT_EQ(std::vector<int>({audio.key, audio.asc}), std::vector<int>({0x05, 0x64}));

  ASSERT_EQ(SelectBlockLength(2352, 0x82).status, 0);
  audio = Read10(2, 2, 2 * kSector);
  ASSERT_EQ(audio.status, 0);
  EXPECT_EQ(audio.data, Image(2 * kSector, 2 * kSector)) << "whole audio sectors, as on the disc";
  data = Read10(kAudioSectors + 1, 1, kSector);
  ASSERT_EQ(data.status, 0);
  EXPECT_EQ(data.data, Image((kAudioSectors + 1) * kSector, kSector)) << "a data sector whole, header and all";

  // MODE SENSE's block descriptor and READ CAPACITY tell the size in use.
  Reply sense = Command({0x1a, 0, 0x01, 0, 255, 0}, SG_DXFER_FROM_DEV, std::vector<std::uint8_t>(255));
  ASSERT_EQ(sense.status, 0);
  ASSERT_GE(sense.data.size(), 12u);
  EXPECT_EQ(sense.data[3], 8);
  EXPECT_EQ(sense.data[9] << 16 | sense.data[10] << 8 | sense.data[11], 2352);
  Reply capacity = Command({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, SG_DXFER_FROM_DEV, std::vector<std::uint8_t>(8));
  ASSERT_EQ(capacity.status, 0);
  EXPECT_EQ(capacity.data[6] << 8 | capacity.data[7], 2352);

  // MODE SELECT(10) sets it back.
  std::vector<std::uint8_t> list{0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x08, 0x00};
  ASSERT_EQ(Command({0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(list.size()), 0}, SG_DXFER_TO_DEV, list)
                .status,
            0);
  EXPECT_EQ(Read10(2, 1, kSector).status, 2);
}

TEST_F(DriveEntryPoints, ModeSelectRefusesWhatADriveRefusesAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> cdb, list;
    int asc;
  };
  const Case cases[] = {
      {"a sector size no CD has", {0x15, 0x10, 0, 0, 12, 0}, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x04, 0xd2}, 0x26},
      {"an unknown density", {0x15, 0x10, 0, 0, 12, 0}, {0, 0, 0, 8, 0x7f, 0, 0, 0, 0, 0, 0x09, 0x30}, 0x26},
      {"a list shorter than its header", {0x15, 0x10, 0, 0, 2, 0}, {0, 0}, 0x1a},
      {"a page that cannot be changed", {0x15, 0x10, 0, 0, 8, 0}, {0, 0, 0, 0, 0x2a, 2, 0, 0}, 0x26},
      {"no page format bit", {0x15, 0x00, 0, 0, 12, 0}, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30}, 0x24},
  };
  for (const Case& c : cases) {
    Reply reply = Command(c.cdb, SG_DXFER_TO_DEV, c.list);
    EXPECT_EQ(reply.status, 2) << c.what;
    EXPECT_EQ(std::vector<int>({reply.key, reply.asc, reply.ascq}), std::vector<int>({0x05, c.asc, 0})) << c.what;
  }
  // A list with a good descriptor but a bad page is refused whole.
  std::vector<std::uint8_t> mixed{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x2a, 2, 0, 0};
  EXPECT_EQ(Command({0x15, 0x10, 0, 0, static_cast<std::uint8_t>(mixed.size()), 0}, SG_DXFER_TO_DEV, mixed).status,
            2);
  EXPECT_EQ(Read10(2, 1, kSector).status, 2) << "the sector size changed after all";
}

}  // namespace

#pragma once
// The three kinds of drive the conformance suite holds to one contract: the
// scripted drive, the disc-image drive and the real-drive code on the
// emulated CD drive. Each kind makes a drive holding a described disc and
// acts on the world around it as a user would (puts a disc in, takes it
// out, opens the drive from elsewhere).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "drives/Drive.h"
#include "ScriptedDrive.h"

namespace drives_test {

// A disc: audio tracks of these lengths, perhaps a data track first (mixed
// mode) or a data track in a second session after them (Enhanced CD).
struct DiscSpec {
  std::vector<int> audio;
  enum class Data { None, First, SecondSession } data = Data::None;
  int data_length = 150;
  int id = 1;  // tells the samples of two discs apart
  // Its TITLE and PERFORMER lines (CD-Text on the emulated drive): the
  // disc's first, then each track's in disc order; none when empty.
  std::vector<drives::DiscText> text{};
  // The numbers of its tracks recorded with pre-emphasis (FLAGS PRE; the
  // control bit of the emulated drive's table of contents).
  std::vector<int> preemphasised{};

  // The table of contents a drive reports for it. A second session starts
  // 11,400 sectors after the first one's lead-out on a pressed disc; an
  // image has no such gap.
  drives::TableOfContents Toc(int session_gap) const;
  // Writes `name`.cue and `name`.bin into `folder`, answering the sheet's
  // path. Sectors are marked as WriteMarkedBin marks them.
  std::string Write(const std::string& folder, const std::string& name) const;
};

class DriveKind {
 public:
  virtual ~DriveKind() = default;
  // A drive whose tray holds `disc` (none: empty), not yet claimed.
  virtual std::shared_ptr<drives::Drive> Make(const DiscSpec* disc) = 0;
  // Another handle on the same drive, as another program would open it.
  virtual std::shared_ptr<drives::Drive> Another() = 0;
  virtual void Insert(const DiscSpec& disc) = 0;
  virtual void Remove() = 0;
  // Makes sector `sector` fail to read; false when this kind cannot.
  virtual bool MakeUnreadable(int sector) = 0;
  // Whether `samples` hold audio sector `sector` of `disc`.
  virtual bool Holds(const std::int16_t* samples, const DiscSpec& disc, int sector) = 0;
  // The gap this kind's drive shows between sessions.
  virtual int SessionGap() const { return 0; }
};

class ScriptedKind : public DriveKind {
 public:
  std::shared_ptr<drives::Drive> Make(const DiscSpec* disc) override;
  std::shared_ptr<drives::Drive> Another() override;
  void Insert(const DiscSpec& disc) override;
  void Remove() override;
  bool MakeUnreadable(int sector) override;
  bool Holds(const std::int16_t* samples, const DiscSpec& disc, int sector) override;
  int SessionGap() const override { return 11400; }

 private:
  std::shared_ptr<test_support::ScriptedDrive> drive_;
};

class ImageKind : public DriveKind {
 public:
  std::shared_ptr<drives::Drive> Make(const DiscSpec* disc) override;
  std::shared_ptr<drives::Drive> Another() override;
  void Insert(const DiscSpec& disc) override;
  void Remove() override;
  bool MakeUnreadable(int) override { return false; }
  bool Holds(const std::int16_t* samples, const DiscSpec& disc, int sector) override;
  int SessionGap() const override { return drives::kSessionGapSectors; }

 private:
  TempFolder folder_;
  std::string cue_ = folder_ / "disc.cue";
};

// The real-drive code (CdioDrive) on the emulated drive, set up through the
// environment for this process.
class EmulatedKind : public DriveKind {
 public:
  EmulatedKind();
  ~EmulatedKind() override;
  std::shared_ptr<drives::Drive> Make(const DiscSpec* disc) override;
  std::shared_ptr<drives::Drive> Another() override;
  void Insert(const DiscSpec& disc) override;
  void Remove() override;
  bool MakeUnreadable(int sector) override;
  bool Holds(const std::int16_t* samples, const DiscSpec& disc, int sector) override;
  int SessionGap() const override { return 11400; }

  std::string Node() const { return folder_ / "cd0"; }
  // The emulated drive's state file, "key=value" lines.
  std::string State() const;
  std::string StateValue(const std::string& key) const;
  void Control(const std::string& line);

 private:
  TempFolder folder_{"quorvane-emulated"};
  int inserted_ = 0;
};

}  // namespace drives_test

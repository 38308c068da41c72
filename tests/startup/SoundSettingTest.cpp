// Where the real program's sound goes: the setting's output, and silence
// told once when the sound server it names does not answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WarningLog.h"
#include "audio/AudioOutput.h"
#include "startup/SoundSetting.h"

namespace {

// However often a device is opened with no server to answer, it plays in
// silence and the user is told once, with the cause the notices show.
TEST(SoundSetting, WithoutASoundServerPlaysSilentlyAndTellsOnce) {
  for (const std::string setting : {"pulse", ""}) {
    SCOPED_TRACE("QUORVANE_AUDIO=" + setting);
    test_support::WarningLog warnings;
    const platform::OutputSource outputs = startup::SoundOutputs(setting, "unix:/nonexistent/quorvane-no-server");
    EXPECT_EQ(outputs()->Describe(), "null");
    EXPECT_EQ(outputs()->Describe(), "null");
    const std::string told = "no sound server answers (Connection refused); playing silently";
    EXPECT_EQ(warnings.Lines(), std::vector<std::string>{told});
    const std::vector<platform::Failure> failures{{platform::FailureCause::NoSoundServer, told}};
    EXPECT_EQ(warnings.Failures(), failures);
  }
}

// Another output named is the one opened, and a setting that names none is
// refused and warned of, never taken as silence.
TEST(SoundSetting, AnotherOutputIsTakenAsNamed) {
  test_support::WarningLog warnings;
  EXPECT_EQ(startup::SoundOutputs("null")()->Describe(), "null");
  EXPECT_THROW(startup::SoundOutputs("nowhere")(), audio::AudioError);
  EXPECT_EQ(warnings.Lines(),
            std::vector<std::string>{"QUORVANE_AUDIO must be pulse, wav:PATH or null, not \"nowhere\""});
}

}  // namespace

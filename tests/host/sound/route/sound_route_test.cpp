// The built-in synthesizer's route: where the synthesizer plays, worked out once the MIDI system
// has been opened (in the carrier's cycle, or on an audio driver of its own), its switch reaching
// the synthesizer, and the status line's and the end's texts from those facts. A carrier stands in
// for Tonaril's JACK client; no audio driver opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "host/sound/route/sound_route.h"
#include "host/sound/synth/synth_module.h"
#include "support/host/rendered_sound.h"

namespace {

constexpr double Audible = 1e-3;
constexpr uint32_t Period = 256;

// The carrier's clock is what the test sets; what it carries is what the test renders.
struct FakeCarrier : host::SoundCarrier {
  uint32_t SampleRate() const override { return 48000; }
  uint32_t FrameNow() const override { return Now; }
  void Carry(host::CycleSound* sound) override { Carried = sound; }
  uint32_t Now = 0;
  host::CycleSound* Carried = nullptr;
};

// A route and the wait for its synthesizer's loading, which tells its end as a change.
class Route {
 public:
  explicit Route(host::RouteSetup setup) {
    setup.Changed = [this] {
      std::lock_guard guard(Lock);
      ++Changes;
      Changed.notify_all();
    };
    Made = std::make_unique<host::SoundRoute>(std::move(setup));
  }
  host::SoundRoute* operator->() { return Made.get(); }
  bool Loaded() {
    std::unique_lock guard(Lock);
    return Changed.wait_for(guard, std::chrono::seconds(20), [this] { return Changes > 0; });
  }

 private:
  std::mutex Lock;
  std::condition_variable Changed;
  int Changes = 0;
  std::unique_ptr<host::SoundRoute> Made;  // its loader's change ends before the rest goes
};

// No soundfont: the synthesizer is made and gives up at once, opening no audio output.
host::RouteSetup NoSoundFont(std::string audioDriver = "") {
  host::RouteSetup setup;
  setup.SoundFontFolders = {};
  setup.AudioDriver = std::move(audioDriver);
  return setup;
}

TEST(SoundRoute, CarriedWhereTheSystemCarriesSoundAndNoOtherDriverWasAskedFor) {
  const std::vector<std::string> all = host::AudioDriverOrder();
  std::vector<std::string> allButJack = all;
  std::erase(allButJack, std::string("jack"));
  struct Case {
    const char* What;
    bool Carrier;
    std::string AudioDriver;
    bool Carried;
    std::vector<std::string> Tries;  // the audio drivers it tries while not in the carrier
  };
  const Case cases[] = {
      {"no carrier", false, "", false, all},
      {"a carrier", true, "", true, allButJack},
      {"the carrier's own driver asked for", true, "jack", true, allButJack},
      {"another driver asked for", true, "alsa", false, {"alsa"}},
      {"another driver, no carrier", false, "alsa", false, {"alsa"}},
  };
  for (const Case& c : cases) {
    FakeCarrier carrier;
    Route route(NoSoundFont(c.AudioDriver));
    EXPECT_FALSE(route->Carried()) << c.What;
    EXPECT_EQ(route->Built(), nullptr) << c.What << ": made before the MIDI system was opened";
    route->SystemOpened(c.Carrier ? &carrier : nullptr);
    EXPECT_EQ(route->Carried(), c.Carried) << c.What;
    ASSERT_NE(route->Built(), nullptr) << c.What;
    const host::CycleSound* inTheCycle = route->Built();
    EXPECT_EQ(carrier.Carried, c.Carried ? inTheCycle : nullptr) << c.What;
    EXPECT_EQ(route->Built()->DriverOrder(), c.Tries) << c.What;
    ASSERT_TRUE(route.Loaded()) << c.What;
  }
}

TEST(SoundRoute, StartedOffItIsMadeOnlyWhenFirstSwitchedOnAfterTheOpening) {
  Route on(NoSoundFont());
  EXPECT_EQ(on->AudioText(false), "loading");  // made with the MIDI system, still being opened

  host::RouteSetup setup = NoSoundFont();
  setup.StartsOn = false;
  Route route(std::move(setup));
  EXPECT_FALSE(route->On());
  EXPECT_EQ(route->AudioText(false), "");
  route->SystemOpened(nullptr);
  EXPECT_EQ(route->Built(), nullptr);
  EXPECT_EQ(route->AudioText(false), "");
  EXPECT_EQ(route->FailureText(), "");

  route->SetOn(true);
  const host::Synth* made = route->Built();
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(route.Loaded());
  EXPECT_EQ(route->AudioText(false), "no GM soundfont: install fluid-soundfont-gm");
  EXPECT_EQ(route->FailureText(),
            "no sound: no General MIDI soundfont found (install fluid-soundfont-gm)");
  route->SetOn(false);
  EXPECT_EQ(route->FailureText(), "") << "switched off by the user: no failure";
  route->SetOn(true);
  EXPECT_EQ(route->Built(), made);
}

class RouteWithSoundFont : public ::testing::Test {
 protected:
  void SetUp() override {
    if (host::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  }
  // Only the soundfont found; an audio driver only where one is asked for by name.
  static host::RouteSetup Setup(std::string audioDriver) {
    host::RouteSetup setup;
    setup.SoundFont = host::FindSoundFont();
    setup.SoundFontFolders = {};
    setup.WithAudio = !audioDriver.empty() && audioDriver != "jack";
    setup.AudioDriver = std::move(audioDriver);
    return setup;
  }
};

// A JACK server gone silences the synthesizer it carried, in its cycle or with no other output
// open since; one on an audio driver of its own is told by that driver's state alone.
TEST_F(RouteWithSoundFont, AJackServerGoneIsToldOnlyOfTheSynthesizerItCarried) {
  FakeCarrier carrier;
  Route carried(Setup("jack"));
  carried->SystemOpened(&carrier);
  ASSERT_TRUE(carried.Loaded());
  // Its cycle not running, and no other output: silent.
  EXPECT_EQ(carried->AudioText(false), "no audio output (see --audio)");
  EXPECT_EQ(carried->AudioText(true), "no audio output: JACK server gone");
  EXPECT_TRUE(carried->FailureText().starts_with("no sound: no audio output opened; start a"));
  ASSERT_NE(carrier.Carried, nullptr);
  carrier.Carried->CarrierRuns(true);
  EXPECT_EQ(carried->AudioText(false), "jack");
  EXPECT_EQ(carried->AudioText(true), "no audio output: JACK server gone");
  EXPECT_EQ(carried->FailureText(), "");

  FakeCarrier unused;
  Route apart(Setup("no-such-driver"));
  apart->SystemOpened(&unused);
  ASSERT_TRUE(apart.Loaded());
  EXPECT_EQ(unused.Carried, nullptr);
  EXPECT_EQ(apart->AudioText(false), "no audio output (see --audio)");
  EXPECT_EQ(apart->AudioText(true), "no audio output (see --audio)");
  EXPECT_EQ(apart->FailureText(),
            "no sound: the no-such-driver audio output did not open; leave --audio out to try "
            "every output");
}

using Rendered = tonaril::test::RenderedSound;

// The carrier's cycles of Period frames from frame start up to (not including) frame end.
Rendered RenderCycles(host::CycleSound& sound, uint32_t start, uint32_t end) {
  return tonaril::test::RenderCycles(sound, Period, start, end);
}

// What the card sends and the pianos play sounds while the switch is on, and nothing while off.
TEST_F(RouteWithSoundFont, TheSwitchReachesTheSynthesizerInTheCarriersCycle) {
  FakeCarrier carrier;
  Route route(Setup(""));
  route->SystemOpened(&carrier);
  ASSERT_TRUE(route.Loaded());
  ASSERT_NE(carrier.Carried, nullptr);
  host::CycleSound& cycle = *carrier.Carried;
  cycle.CarrierRuns(true);
  const uint32_t rate = carrier.SampleRate();
  const uint32_t quiet = static_cast<uint32_t>((host::Synth::TailSeconds + 3) * rate);
  uint32_t at = 0;
  // A note handed over now, rendered from the next cycle for a quarter of a second.
  const auto heard = [&](const pc::MidiMessage& note, bool fromTheCard) {
    carrier.Now = at;
    if (fromTheCard)
      route->CardSent(note);
    else
      route->Play(note);
    const Rendered sound = RenderCycles(cycle, at + Period, at + Period + rate / 4);
    at += Period + rate / 4;
    return sound.Rms();
  };

  EXPECT_GT(heard({0x91, 0x3C, 0x50}, true), Audible);
  route->SetOn(false);  // the note still sounding is stopped
  RenderCycles(cycle, at, at + quiet);
  at += quiet;
  EXPECT_EQ(RenderCycles(cycle, at, at + rate / 4).Rms(), 0.0);
  at += rate / 4;
  EXPECT_EQ(heard({0x91, 0x40, 0x50}, true), 0.0);
  EXPECT_EQ(heard({0x9F, 0x43, 0x50}, false), 0.0);
  route->SetOn(true);
  EXPECT_GT(heard({0x9F, 0x48, 0x50}, false), Audible);
}

}  // namespace

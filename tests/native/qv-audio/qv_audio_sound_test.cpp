// qv-audio against a real sound server: a private headless PulseAudio (tests/support/
// with-pulseaudio) whose default sink "speaker" is the computer's sound and whose default source
// "mic" is fed through the sink "micfeed". Speech from espeak-ng and tones are played into them
// with paplay, and what qv-audio writes is decoded with ffprobe and ffmpeg.
#include <pulse/pulseaudio.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/crypto.hpp"
#include "tests/native/qv-audio/audio_checks.hpp"
#include "tests/native/qv-audio/qv_audio_child.hpp"
#include "tests/support/testing.hpp"

namespace {

using namespace std::chrono_literals;
using qv_audio_child::Child;
using qv_audio_child::Line;
using testing_support::quoted;
using testing_support::run;
namespace json = common::json;

// Compared with the whole error output, so the line break at the end counts too.
const std::string usage_line =
    "usage: qv-audio status|request microphone|system-audio, or qv-audio record --kind "
    "meeting|voice_note|dictation --chunk-ms 30000 [--live]\n";

// What is played: made once for all tests.
class Sounds : public ::testing::Environment {
 public:
  // Set in SetUp and deleted in TearDown, so file() may only be called while tests run.
  static inline testing_support::Scratch* folder = nullptr;
  static std::string file(const std::string& name) { return (*folder / name).string(); }

  // The tones have different pitches so that a test can tell in one recording which device each
  // came from. They last 1.2 seconds, the length the tests look for, and have another rate and
  // channel count than the recordings.
  void SetUp() override {
    folder = new testing_support::Scratch;
    ASSERT_EQ(run("espeak-ng -w " + quoted(file("speech.wav")) +
                  " 'The quick brown fox jumps over the lazy dog, twice.' 2>&1")
                  .status,
              0);
    for (int frequency : {330, 440, 550, 660}) {
      ASSERT_EQ(run(fmt::format("ffmpeg -v error -y -f lavfi -i sine=frequency={}:sample_rate=48000:duration=1.2 "
                                "-ac 2 {}",
                                frequency, quoted(file(fmt::format("tone{}.wav", frequency)))))
                    .status,
                0);
    }
  }
  void TearDown() override { delete folder; }
};

// Runs before main, so the sounds are registered in time. googletest takes ownership of the
// object, so nothing here deletes it.
const auto* const sounds = ::testing::AddGlobalTestEnvironment(new Sounds);

// paplay returns when the sound has been played, so two calls in a row do not overlap. A failed
// check leaves only this helper; the test itself goes on.
void play(const std::string& device, const std::string& sound) {
  ASSERT_EQ(run("paplay -d " + device + " " + quoted(Sounds::file(sound))).status, 0) << sound;
}

void pactl(const std::string& args) { ASSERT_EQ(run("pactl " + args + " 2>&1").status, 0) << args; }

// 16 kHz mono samples of any file ffmpeg reads.
std::vector<float> decoded(const std::string& path) {
  // The samples come through standard output, so error messages are not sent there as in the other
  // commands: they would be read as sound.
  auto out = run("ffmpeg -v error -i " + quoted(path) + " -f s16le -ac 1 -ar 16000 -");
  return audio_checks::from_linear16(out.out);
}

// Waits for the recording's first level reading, the sign that both sources are open, and a
// moment more for the first blocks to arrive.
void wait_recording(Child& child) {
  ASSERT_TRUE(child.wait_for_next("level")) << child.errors();
  std::this_thread::sleep_for(300ms);
}

// Keeps the order in which the lines were written, which the checks of index and time rely on.
std::vector<Line> events(const std::vector<Line>& lines, const std::string& name) {
  std::vector<Line> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out), [&](const Line& l) { return l.event() == name; });
  return out;
}

// Text that is not base64 fails the test but gives an empty string, so that the other checks still
// run.
std::string bytes_of(const Line& line) {
  auto bytes = common::crypto::from_base64(line.data()["base64"].get<std::string>());
  EXPECT_TRUE(bytes);
  return bytes.value_or("");
}

// Checks what every recording must hold, and gives back the chunks' bytes joined.
std::string check_recording(const std::vector<Line>& lines, std::int64_t chunk_ms, const std::string& media_type) {
  // A "failed" event is not among these, so a recording that broke off does not pass.
  const std::set<std::string> known = {"level", "chunk", "frame"};
  for (const auto& line : lines) {
    EXPECT_TRUE(line.value) << "not strict JSON: " << line.text.substr(0, 200);
    EXPECT_TRUE(known.contains(line.event())) << line.text.substr(0, 200);
  }
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  // Nothing may follow the last chunk, neither a level nor a live frame.
  EXPECT_EQ(lines.back().event(), "chunk");
  const auto chunks = events(lines, "chunk");
  std::string joined;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const auto& data = chunks[i].data();
    const bool last = i + 1 == chunks.size();
    EXPECT_EQ(data["index"], i);
    // Each chunk before the last has the full length, so the start follows from the index: with
    // 2000 ms the third one starts at 4000. This holds across pauses and device changes as well,
    // since only recorded time counts.
    EXPECT_EQ(data["startMs"], static_cast<std::int64_t>(i) * chunk_ms);
    if (!last) {
      EXPECT_EQ(data["endMs"].get<std::int64_t>() - data["startMs"].get<std::int64_t>(), chunk_ms);
    }
    // The mark must be on the final chunk and on no other.
    EXPECT_EQ(data["last"], last);
    EXPECT_EQ(data["mediaType"], media_type);
    // The raw line carries the slash escaped, as the main program's reader expects.
    EXPECT_NE(chunks[i].text.find("\"mediaType\":\"audio\\/"), std::string::npos);
    joined += bytes_of(chunks[i]);
  }
  return joined;
}

// Gives 0 when there are no levels, so a check for silence should stand beside one that the
// recording ran; wait_recording does that.
double loudest(const std::vector<Line>& lines, const std::string& source) {
  double most = 0;
  for (const auto& level : events(lines, "level")) most = std::max(most, level.data()[source].get<double>());
  return most;
}

TEST(QvAudioSound, AMeetingRecordsTheMicrophoneAndTheComputersSoundAsAacChunksAndLiveFrames) {
  Child child({"record", "--kind", "meeting", "--chunk-ms", "2000", "--live"});
  wait_recording(child);
  // The speech goes in first and the tone only after it has ended. The test later cuts the mix
  // where the tone begins, so the order matters.
  play("micfeed", "speech.wav");
  play("speaker", "tone660.wav");
  // Gives the end of the tone time to get through the sound server before the stop.
  std::this_thread::sleep_for(300ms);
  child.send("stop");
  ASSERT_EQ(child.wait_exit(15s), 0) << child.errors();
  const auto lines = child.lines();

  const auto aac = check_recording(lines, 2000, "audio/aac");
  EXPECT_GT(loudest(lines, "mic"), 0.02);
  EXPECT_GT(loudest(lines, "system"), 0.02);

  const auto frames = events(lines, "frame");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].data()["startMs"], i * 200);
    // 200 ms are 3200 samples of two bytes. The last frame has this size too, as it is padded.
    EXPECT_EQ(bytes_of(frames[i]).size(), 6400u);
  }
  const auto recorded_ms = events(lines, "chunk").back().data()["endMs"].get<double>();
  // The padding can make the frames longer than the recording, by less than one frame.
  EXPECT_NEAR(frames.size() * 200.0, recorded_ms, 200.0);

  testing_support::Scratch scratch;
  testing_support::write_file(scratch / "meeting.aac", aac);
  // The format is read from the file by a program of its own, and the four values stand in
  // ffprobe's order, not in the order asked for.
  EXPECT_EQ(run("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0 " +
                quoted((scratch / "meeting.aac").string()))
                .out,
            "aac,LC,16000,1\n");
  const auto mix = decoded((scratch / "meeting.aac").string());
  // The decoder adds the encoder's priming and its padded last packet, under 0.2 s.
  EXPECT_NEAR(mix.size() / 16.0, recorded_ms, 200.0);

  // The tone played into the speaker comes back at its pitch and length...
  const auto tone = audio_checks::tone_span(mix, 16000, 660, 0.05);
  EXPECT_NEAR(tone.length(), 1.2, 0.15);
  // ...and before it the speech, as long as it was played and not silence.
  const auto played = audio_checks::active_span(decoded(Sounds::file("speech.wav")), 16000);
  // (The tone's first window, partly filled, is loud without being the tone yet.)
  const auto before = std::span(mix).first(static_cast<std::size_t>((tone.from - 0.1) * 16000));
  // The speech is measured the same way in the mix and in the file that was played, so silence at
  // either end of the file does not count.
  const auto speech = audio_checks::active_span(before, 16000);
  EXPECT_NEAR(speech.length(), played.length(), 0.15);
  const auto spoken = before.subspan(static_cast<std::size_t>(speech.from * 16000),
                                     static_cast<std::size_t>(speech.length() * 16000));
  EXPECT_GT(audio_checks::rms(spoken), 0.02);
}

TEST(QvAudioSound, AVoiceNoteRecordsTheMicrophoneOnly) {
  Child child({"record", "--kind", "voice_note"});
  wait_recording(child);
  // Counts the streams the recorder has open at the server. Looking at the sound alone would not
  // show a second stream that is opened and then ignored.
  const auto outputs = run("pactl list source-outputs | grep -c 'application.name = \"Quillon recorder\"'");
  EXPECT_EQ(outputs.out, "1\n") << "one stream: the microphone";
  // Both devices get a tone, each with its own pitch: the one in the speaker must be missing from
  // the note and the one in the microphone must be there.
  play("speaker", "tone440.wav");
  play("micfeed", "tone330.wav");
  child.close_input();  // the end of input stops like "stop"
  ASSERT_EQ(child.wait_exit(15s), 0) << child.errors();
  const auto lines = child.lines();

  const auto aac = check_recording(lines, 30000, "audio/aac");
  EXPECT_EQ(loudest(lines, "system"), 0.0);
  // No chunk length is given, so the default of 30 seconds holds and the short note fits in one
  // chunk.
  EXPECT_EQ(events(lines, "chunk").size(), 1u);
  EXPECT_TRUE(events(lines, "frame").empty());

  testing_support::Scratch scratch;
  testing_support::write_file(scratch / "note.aac", aac);
  const auto note = decoded((scratch / "note.aac").string());
  EXPECT_NEAR(audio_checks::tone_span(note, 16000, 330, 0.05).length(), 1.2, 0.15);
  EXPECT_EQ(audio_checks::tone_span(note, 16000, 440, 0.02).length(), 0.0);
}

TEST(QvAudioSound, DictationSendsShortPcmChunksAndObeysPauseAndResume) {
  Child child({"record", "--kind", "dictation", "--chunk-ms", "100"});
  wait_recording(child);
  // The tone is played to its end before any control word is sent, so the pause cannot cut it and
  // its full length can be checked.
  play("micfeed", "tone550.wav");

  // Control words are exact words: a capital letter is not one, nor is a line longer than any
  // word (it is not even kept whole: white space before the word would otherwise be trimmed).
  child.send("Pause");
  // A new chunk after the word shows that it did not pause the recording.
  ASSERT_TRUE(child.wait_for_next("chunk", 2s));
  child.send(std::string(100000, ' ') + "pause");
  ASSERT_TRUE(child.wait_for_next("chunk", 2s));
  // A short line is trimmed, spaces and tabs alike, so this one does pause.
  child.send(" \tpause\t");
  std::this_thread::sleep_for(500ms);  // what the last tick before the pause sent arrives
  const auto chunks = child.count("chunk"), levels = child.count("level");
  // Long enough for about six chunks of 100 ms if the pause did not hold.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(child.count("chunk"), chunks) << "no chunk while paused";
  EXPECT_EQ(child.count("level"), levels) << "no level while paused";
  child.send("resume");
  EXPECT_TRUE(child.wait_for_next("chunk", 2s));

  child.close_input();
  ASSERT_EQ(child.wait_exit(15s), 0) << child.errors();
  const auto lines = child.lines();
  const auto pcm = check_recording(lines, 100, "audio/l16;rate=16000");
  const auto all = events(lines, "chunk");
  // 100 ms are 1600 samples, or 3200 bytes. The last chunk is left out, as it holds whatever
  // remained at the stop.
  for (std::size_t i = 0; i + 1 < all.size(); ++i) EXPECT_EQ(bytes_of(all[i]).size(), 3200u) << i;
  const auto samples = audio_checks::from_linear16(pcm);
  EXPECT_NEAR(audio_checks::tone_span(samples, 16000, 550, 0.05).length(), 1.2, 0.15);
}

// A sink at another rate and a second microphone, each kept running like the wrapper's own.
class OtherDevices {
 public:
  // The order matters: the remapped source needs the monitor of micfeed2, so that sink is loaded
  // before it. The readers are started in the background, and the shell prints the process number
  // that the destructor needs to end them.
  OtherDevices() {
    load("module-null-sink sink_name=headphones rate=44100 channels=2");
    load("module-null-sink sink_name=micfeed2 rate=44100 channels=1");
    load("module-remap-source master=micfeed2.monitor source_name=mic2");
    for (std::string source : {"headphones.monitor", "micfeed2.monitor", "mic2"})
      keep_alive_.push_back(std::stoi(run("parec --latency-msec=20 -d " + source + " >/dev/null 2>&1 & echo $!").out));
    // Waits until the new microphone has delivered its first bytes, for 10 seconds at most, so
    // that a test does not switch to a source that is not running yet.
    run("timeout 10 bash -c 'parec --latency-msec=20 -d mic2 2>/dev/null | head -c 4 >/dev/null'");
  }
  // The defaults go back first, so that later tests find the devices they expect. Then the readers
  // end, and the modules are unloaded in reverse, the remapped source before the sink it is built
  // on.
  ~OtherDevices() {
    run("pactl set-default-sink speaker; pactl set-default-source mic");
    for (int pid : keep_alive_) ::kill(pid, SIGTERM);
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) run("pactl unload-module " + *it);
  }

 private:
  void load(const std::string& module) {
    auto loaded = run("pactl load-module " + module);
    ASSERT_EQ(loaded.status, 0) << module;
    // pactl prints the number of the new module, which unload-module takes; the line break is cut
    // off.
    modules_.push_back(loaded.out.substr(0, loaded.out.find('\n')));
  }
  std::vector<std::string> modules_;
  std::vector<int> keep_alive_;
};

// Sets the default sink to each name in turn, all requests sent at once, so that they reach the
// server within a few milliseconds however busy the machine is.
void set_default_sinks(const std::vector<std::string>& names) {
  // With no server given, the client library finds it as the pactl and paplay calls do.
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "qv-audio test");
  pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr);
  // Requests can only be made once the connection is ready. Each turn blocks until something
  // happens, and a connection that failed ends the wait.
  while (pa_context_get_state(context) != PA_CONTEXT_READY) {
    ASSERT_TRUE(PA_CONTEXT_IS_GOOD(pa_context_get_state(context)));
    pa_mainloop_iterate(loop, 1, nullptr);
  }
  // All requests are queued before the first is waited for. Waiting after each one would put a
  // round trip between the changes.
  std::vector<pa_operation*> requests;
  for (const auto& name : names) requests.push_back(pa_context_set_default_sink(context, name.c_str(), nullptr, nullptr));
  for (auto* request : requests) {
    while (pa_operation_get_state(request) == PA_OPERATION_RUNNING) pa_mainloop_iterate(loop, 1, nullptr);
    pa_operation_unref(request);
  }
  // The context uses the loop's interface, so it is released before the loop is freed.
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
}

TEST(QvAudioSound, SwitchingTheOutputAndTheInputDuringAMeetingRecordsFromTheNewDevices) {
  OtherDevices devices;
  // The full line with its break, used both for waiting and for counting below.
  const std::string changed = "qv-audio: the output device changed, recording the computer’s sound again\n";
  Child child({"record", "--kind", "meeting", "--chunk-ms", "1000"});
  wait_recording(child);

  pactl("set-default-sink headphones");
  // The tone may start only after this message. Before it the recorder still listens to the old
  // output, and the beginning of the tone would be lost.
  ASSERT_TRUE(child.wait_for_error(changed, 3s)) << child.errors();
  std::this_thread::sleep_for(300ms);
  play("headphones", "tone550.wav");

  pactl("set-default-source mic2");
  // The change of the input is not waited for by a message, so a fixed time is given to it.
  std::this_thread::sleep_for(500ms);
  play("micfeed2", "tone330.wav");

  // Two changes within a moment are one rebuild.
  set_default_sinks({"micfeed2", "speaker"});
  // Leaves time for the rebuild and its message before the stop.
  std::this_thread::sleep_for(1s);
  child.send("stop");
  ASSERT_EQ(child.wait_exit(15s), 0) << child.errors();

  const auto errors = child.errors();
  std::size_t lines = 0;
  for (auto at = errors.find(changed); at != std::string::npos; at = errors.find(changed, at + 1)) ++lines;
  // One line is from the switch to headphones, the other from the two quick changes together. A
  // rebuild for each change would give three.
  EXPECT_EQ(lines, 2u) << errors;
  EXPECT_EQ(errors.find("Could not"), std::string::npos) << errors;

  const auto aac = check_recording(child.lines(), 1000, "audio/aac");
  testing_support::Scratch scratch;
  testing_support::write_file(scratch / "switched.aac", aac);
  const auto mix = decoded((scratch / "switched.aac").string());
  // Two tones, each played only into a device that was opened during the recording, so each shows
  // that its switch worked.
  EXPECT_NEAR(audio_checks::tone_span(mix, 16000, 550, 0.05).length(), 1.2, 0.15) << "from the new output";
  EXPECT_NEAR(audio_checks::tone_span(mix, 16000, 330, 0.05).length(), 1.2, 0.15) << "from the new input";
}

TEST(QvAudioSound, ComputerSoundThatStopsComingIsOpenedAgainWithoutEndingTheMeeting) {
  Child child({"record", "--kind", "meeting", "--chunk-ms", "1000"});
  wait_recording(child);
  // A suspended sink keeps its place as the default but its monitor delivers nothing, so the
  // recorder can notice it only by the missing sound.
  pactl("suspend-sink speaker 1");
  const bool rebuilt = child.wait_for_error(
      "qv-audio: the computer’s sound stopped coming, recording the computer’s sound again\n", 6s);
  pactl("suspend-sink speaker 0");
  // Checked only after the sink runs again, so that a failure does not leave it suspended for the
  // tests that follow.
  EXPECT_TRUE(rebuilt) << child.errors();
  std::this_thread::sleep_for(300ms);
  // The message alone does not show that the new stream works; this tone has to be in the
  // recording.
  play("speaker", "tone440.wav");
  child.send("stop");
  ASSERT_EQ(child.wait_exit(15s), 0) << child.errors();
  const auto aac = check_recording(child.lines(), 1000, "audio/aac");
  testing_support::Scratch scratch;
  testing_support::write_file(scratch / "after.aac", aac);
  EXPECT_NEAR(audio_checks::tone_span(decoded((scratch / "after.aac").string()), 16000, 440, 0.05).length(), 1.2,
              0.15);
}

TEST(QvAudioSound, AMicrophoneThatStopsDeliveringEndsTheRecordingAfterTheAudioSoFar) {
  Child child({"record", "--kind", "voice_note"});
  wait_recording(child);
  std::this_thread::sleep_for(500ms);
  // Unlike the computer's sound, the microphone is not opened again here: its silence ends the
  // recording with status 1.
  pactl("suspend-source mic 1");
  const auto status = child.wait_exit(15s);
  // Runs before the check of the status, which would leave the test and the microphone suspended.
  pactl("suspend-source mic 0");
  ASSERT_EQ(status, 1) << child.errors();
  const auto lines = child.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().text, R"({"event":"failed","data":{"message":"The microphone stopped delivering sound"}})");
  const auto& chunk = lines[lines.size() - 2];
  EXPECT_EQ(chunk.event(), "chunk");
  EXPECT_EQ(chunk.data()["last"], false) << "the failure, not the chunk, ends the recording";
  // The recording ran for more than 800 ms before the source was suspended, so at least 500 of
  // them must have been kept.
  EXPECT_GE(chunk.data()["endMs"].get<int>(), 500);
  EXPECT_TRUE(audio_checks::adts_frames(bytes_of(chunk)));
}

TEST(QvAudioSound, PermissionWordsSayWhetherTheSoundServerHasTheDevice) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out;
  };
  // A socket path that does not exist stands for a computer without a sound server.
  const std::vector<std::string> no_server = {"PULSE_SERVER=unix:/nonexistent/native"};
  const std::vector<Case> cases = {
      {{"status", "microphone"}, {}, "granted\n"},
      {{"request", "microphone"}, {}, "granted\n"},
      {{"status", "system-audio"}, {}, "granted\n"},
      {{"request", "system-audio", "ignored"}, {}, "granted\n"},
      {{"status", "microphone"}, no_server, "denied\n"},
      {{"request", "system-audio"}, no_server, "denied\n"},
  };
  for (const auto& c : cases) {
    Child child(c.args, c.env);
    // The status is 0 for "denied" as well: the answer is the word on standard output, not the
    // exit code.
    ASSERT_EQ(child.wait_exit(10s), 0);
    std::string out;
    // These lines are plain words and not JSON, so only their text is used.
    for (const auto& line : child.lines()) out += line.text + "\n";
    EXPECT_EQ(out, c.out) << testing::PrintToString(c.args) << testing::PrintToString(c.env);
  }
}

TEST(QvAudioSound, CommandLinesItDoesNotKnowGetTheUsageTextAndStatus64) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"status"}, {"status", "speakers"}, {"frobnicate"}, {"record", "--chunk-ms", "0"}, {"record", "--chunk-ms", "-5"},
  };
  for (const auto& args : cases) {
    Child child(args);
    ASSERT_EQ(child.wait_exit(10s), 64) << testing::PrintToString(args);
    // Standard output stays empty, so a program that reads events from it never meets the usage
    // text.
    EXPECT_TRUE(child.lines().empty());
    EXPECT_EQ(child.errors(), usage_line);
  }
}

TEST(QvAudioSound, ARecordingThatCannotReachTheSoundServerFailsAtOnce) {
  Child child({"record", "--kind", "meeting"}, {"PULSE_SERVER=unix:/nonexistent/native"});
  ASSERT_EQ(child.wait_exit(10s), 1);
  const auto lines = child.lines();
  // The failure is the only line: no level and no empty chunk come before it, as nothing was
  // recorded.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, R"({"event":"failed","data":{"message":"Connection refused"}})");
}

}  // namespace

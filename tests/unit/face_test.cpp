// The face's single runs and studies: the gas of the generator named, to
// the bit, whichever evaluation runs; rows in the program's order; a stop
// that leaves everything as it was.
#include "study/face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "generator/generator.h"
#include "model/perfektgas.h"
#include "rules/progress.h"
#include "study/single_run.h"
#include "study/study.h"
#include "study/study_picture.h"
#include "study/table.h"
#include "support/failure_of.h"
#include "support/reference.h"
#include "support/run_state.h"
#include "support/same_bits.h"

namespace {

Controls Of(Generator generator, bool model = false, unsigned threads = 0) {
  Controls controls;
  controls.generator = generator;
  controls.model = model;
  controls.threads = threads;
  return controls;
}

// The run state as every call of the face leaves it: its start values.
void ExpectStartValues() {
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(P1, 0.0);
  EXPECT_EQ(P, 0.0);
  EXPECT_EQ(buffer, 0);
  EXPECT_EQ(Draw, &std::rand);
  EXPECT_EQ(Progress, nullptr);
}

// The next values of the process's rand() after srand(seed), and whether
// they are the ones it gives now.
bool RandUntouchedSince(unsigned seed) {
  const int next[] = {std::rand(), std::rand(), std::rand()};
  std::srand(seed);
  return std::all_of(std::begin(next), std::end(next),
                     [](int value) { return std::rand() == value; });
}

// Each generator's gas, by the fast evaluation and by the model, on one
// thread or several, is the reference run of that generator's draws: the
// process's rand() is never called, whatever it is, and a Draw pointed at
// a sequence of a test's own is left alone.
TEST(RunSingle, DrawsTheGasOfTheGeneratorNamedWhateverEvaluatesIt) {
  struct Case {
    std::int32_t count;
    std::uint32_t seed;  // 0: the unseeded gas, given as no seed
    double a, b, c;
  };
  const Case cases[] = {
      {0, 0, 10, 10, 10},     {1, 0, 10, 10, 10}, {2, 5, 1, 2, 3},
      {57, 0, 3, 4, 5},       {300, 7, 2, 2, 2},  {300, 4294967295u, 1e3, 1e-3, 1},
      {57, 3, 1e5, 1e5, 1e5},  // the wall guard holds
  };
  for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
    for (const Case &x : cases) {
      Stream stream(generator, 0, x.seed == 0 ? 1 : x.seed);
      const reference::Report expected =
          reference::Run(x.count, x.a, x.b, x.c, [&] { return stream.Next(); });
      for (const bool model : {false, true}) {
        for (const unsigned threads : {1u, 4u}) {
          SCOPED_TRACE(testing::Message()
                       << (generator == Generator::kGlibc ? "glibc" : "msvcrt") << ", " << x.count
                       << " particles, seed " << x.seed << (model ? ", model" : ", fast") << ", "
                       << threads << " threads");
          ResetRunState();
          std::srand(99);
          UseDraws({});
          const Row row =
              RunSingle({std::to_string(x.count), std::to_string(x.a), std::to_string(x.b),
                         std::to_string(x.c), x.seed == 0 ? "" : std::to_string(x.seed)},
                        Of(generator, model, threads));
          EXPECT_EQ(Draw, &Scripted);
          EXPECT_EQ(scripted, 0u);
          EXPECT_TRUE(RandUntouchedSince(99));
          EXPECT_EQ(row.seed, x.seed == 0 ? 1u : x.seed);
          EXPECT_EQ(row.count, x.count);
          EXPECT_SAME(row.pressure, expected.P);
          EXPECT_SAME(row.temperature, expected.T);
          EXPECT_EQ(row.strokes, expected.nn);
          const RowState &state = row.state;
          EXPECT_SAME(state.t, expected.t);
          EXPECT_SAME(state.dlr, expected.dlr);
          EXPECT_SAME(state.ri, expected.ri);
          EXPECT_SAME(state.v, expected.v);
          EXPECT_SAME(state.P1, expected.P1);
          EXPECT_SAME(state.P2, expected.P2);
          EXPECT_SAME(state.P3, expected.P3);
          EXPECT_SAME(state.P, row.pressure);
          EXPECT_SAME(state.T, row.temperature);
          EXPECT_EQ(state.nn, row.strokes);
          EXPECT_EQ(state.guard, expected.guard);
        }
      }
    }
  }
  ResetRunState();
}

// The command line's checks and messages, the seed first; a usage error
// without the console's pointer to its help, which the console adds.
TEST(RunSingle, RefusesWhatTheCommandLineRefuses) {
  ResetRunState();
  const std::string count = "the count of particles must be a whole number from 0 to 2147483647";
  const std::string extent = " extent must be a decimal number from -1.79769e+308 to 1.79769e+308";
  const std::pair<ValueTexts, std::string> cases[] = {
      {{"abc", "1", "1", "1", ""}, count + ", got \"abc\""},
      {{"-1", "1", "1", "1", ""}, count + ", got \"-1\""},
      {{"5", "1", "x", "y", ""}, "the vessel's second" + extent + ", got \"x\""},
      {{"5", "1", "1", "1e999", ""}, "the vessel's third" + extent + ", got \"1e999\""},
      {{"abc", "1", "1", "1", "-3"},
       "the seed must be a whole number from 0 to 4294967295, got \"-3\""},
  };
  for (const auto &[texts, message] : cases) {
    const ValueTexts given = texts;
    EXPECT_EQ(FailureOf([&] { RunSingle(given, Of(Generator::kGlibc)); }, kBadInput, false),
              message);
  }
  EXPECT_EQ(
      FailureOf(
          [] {
            RunSingle({"1", "1", "1", "1", "x"}, Of(Generator::kGlibc));
          },
          kBadInput),
      "the seed must be a whole number from 0 to 4294967295, got \"x\"; see perfektgas --help");
  ExpectStartValues();
}

// A progress callback that says stop: the call throws Stopped wherever it
// stood (the model's drawing, the fast evaluation's sums, a study's runs),
// the run state is back at its start values, and the next call gives what
// it would have given anyway.
TEST(Stopped, LeavesTheEngineAsIfTheStoppedCallHadNeverBeen) {
  const ValueTexts texts{"70000", "10", "10", "10", "3"};
  for (const bool model : {false, true}) {
    SCOPED_TRACE(model ? "model" : "fast");
    ResetRunState();
    Controls stopping = Of(Generator::kGlibc, model, 2);
    std::vector<std::string> steps;
    stopping.progress = [&](std::uint64_t done, std::uint64_t all, const char *step) {
      steps.emplace_back(step);
      EXPECT_LE(done, all);
      EXPECT_EQ(all, 70000u);
      return false;
    };
    EXPECT_THROW(RunSingle(texts, stopping), Stopped);
    EXPECT_EQ(steps, std::vector<std::string>{model ? "Drawing" : "Computing"});
    ExpectStartValues();
    const Row again = RunSingle(texts, Of(Generator::kGlibc, model, 2));
    const Row other = RunSingle(texts, Of(Generator::kGlibc, !model, 2));
    EXPECT_SAME(again.pressure, other.pressure);
    EXPECT_SAME(again.temperature, other.temperature);
    EXPECT_EQ(again.strokes, other.strokes);
  }

  // A study stopped by a callback that first held it up until every row was
  // handed over: the runs never waited for the callback, which is told at
  // once as a study starts, and its false still stops the call.
  const Study study = PlanStudy({"10,20", "1..4", "1", "1", "1,2"}, Of(Generator::kMsvcrt));
  std::vector<Row> whole;
  RunStudy(study, Of(Generator::kMsvcrt), [&](const Row &row) { whole.push_back(row); });
  ASSERT_EQ(whole.size(), 16u);
  for (const bool model : {false, true}) {
    SCOPED_TRACE(model ? "model" : "fast");
    Controls stopping = Of(Generator::kMsvcrt, model, 2);
    std::mutex mutex;
    std::condition_variable all_rows;
    std::vector<Row> rows;
    int calls = 0;
    bool held = false;
    stopping.progress = [&](std::uint64_t done, std::uint64_t all, const char *step) {
      EXPECT_EQ(std::string(step), "Running");
      EXPECT_EQ(all, 16u);
      EXPECT_LE(done, all);
      ++calls;
      std::unique_lock<std::mutex> lock(mutex);
      // A minute, far beyond the study's work, so that a fault fails.
      held = all_rows.wait_for(lock, std::chrono::minutes(1), [&] { return rows.size() == 16; });
      return false;
    };
    EXPECT_THROW(RunStudy(study, stopping,
                          [&](const Row &row) {
                            const std::lock_guard<std::mutex> lock(mutex);
                            rows.push_back(row);
                            all_rows.notify_all();
                          }),
                 Stopped);
    ExpectStartValues();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(held) << "the runs waited for the callback";
    ASSERT_EQ(rows.size(), whole.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_SAME(rows[i].pressure, whole[i].pressure);
    }
  }
}

// A large gas in many vessels is one pass over its gas for 40 runs, whose
// rows all come at its end: the progress moves, and a stop is taken, inside
// it. The study, hours long, is stopped at the first progress beyond 0, and
// no row has come by then.
TEST(Stopped, ReachesInsideALargeGasInItsVessels) {
  const Study study =
      PlanStudy({"2147483647", "1..40", "1", "1", "1..1000"}, Of(Generator::kGlibc, false, 2));
  Controls stopping = Of(Generator::kGlibc, false, 2);
  std::vector<std::uint64_t> told;
  stopping.progress = [&](std::uint64_t done, std::uint64_t all, const char *) {
    EXPECT_EQ(all, 40000u);
    told.push_back(done);
    return done == 0;
  };
  std::size_t rows = 0;
  EXPECT_THROW(RunStudy(study, stopping, [&](const Row &) { ++rows; }), Stopped);
  EXPECT_EQ(rows, 0u);
  ASSERT_FALSE(told.empty());
  EXPECT_GT(told.back(), 0u);
  EXPECT_LT(told.back(), 40u) << "the progress moved only as the gas's rows came";
  ExpectStartValues();
}

// Count outermost, then A, B, C, the seed innermost; each row the bits of
// its single run; the summary's groups those of the seeds of one vessel.
TEST(RunStudy, HandsOverEachRowInTheProgramsOrder) {
  ResetRunState();
  const Study study = PlanStudy({"3,1", "1,2", "7", "0.5..1..0.5", "1,9"}, Of(Generator::kGlibc));
  ASSERT_EQ(study.Runs(), 16u);
  using Values = std::tuple<std::int32_t, double, double, double, std::uint32_t>;
  std::vector<Values> expected;
  for (const std::int32_t count : {3, 1}) {
    for (const double first : {1.0, 2.0}) {
      for (const double third : {0.5, 1.0}) {
        for (const std::uint32_t seed : {1u, 9u})
          expected.emplace_back(count, first, 7, third, seed);
      }
    }
  }
  for (const Generator generator : {Generator::kGlibc, Generator::kMsvcrt}) {
    for (const bool model : {false, true}) {
      std::vector<Row> rows;
      RunStudy(study, Of(generator, model), [&](const Row &row) { rows.push_back(row); });
      ASSERT_EQ(rows.size(), expected.size());
      FaceGroups summary(study.seeds.size());
      std::size_t groups = 0;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        EXPECT_EQ(Values(row.count, row.a, row.b, row.c, row.seed), expected[i]) << i;
        const Row single =
            RunSingle({std::to_string(row.count), std::to_string(row.a), std::to_string(row.b),
                       std::to_string(row.c), std::to_string(row.seed)},
                      Of(generator));
        EXPECT_SAME(row.pressure, single.pressure) << i;
        EXPECT_SAME(row.temperature, single.temperature) << i;
        EXPECT_EQ(row.strokes, single.strokes) << i;
        const GroupRow *group = summary.Add(row);
        EXPECT_EQ(group != nullptr, i % 2 == 1) << i;
        if (group != nullptr) {
          ++groups;
          EXPECT_EQ(group->Of("pressure").Count(), 2u);
          EXPECT_EQ(group->key.c, row.c);
        }
      }
      EXPECT_EQ(groups, 8u);
    }
  }
  ExpectStartValues();
}

// Six digits as the default output writes them, or the shortest form that
// reads back; the strokes whole.
TEST(ReportLines, WritesTheThreeLinesOfTheReport) {
  const Row row{1, 5, 1, 1, 1, 0.1, 1.0 / 3, -42};
  EXPECT_EQ(ReportLines(row, false),
            "Pressure: 0.1\nTemperature: 0.333333\n"
            "The number of strokes of the gas particles: -42\n");
  EXPECT_EQ(ReportLines(row, true),
            "Pressure: 0.1\nTemperature: 0.3333333333333333\n"
            "The number of strokes of the gas particles: -42\n");
}

// Each extent times the guard's fraction, in the order a, b, c, as the
// product the model forms (35 * 0.01 is 0.35000000000000003, not 35 / 100);
// the state's guard held exactly when ri lies below all three.
TEST(WallGuardBounds, AreTheExtentsTimesAHundredth) {
  Row row;
  row.a = 35;
  row.b = 2;
  row.c = 64;
  const std::array<double, 3> bounds = WallGuardBounds(row);
  EXPECT_EQ(bounds[0], 0.35000000000000003);
  EXPECT_EQ(bounds[1], 0.02);
  EXPECT_EQ(bounds[2], 0.64);  // 64 times 0.01: scaled by a power of two, exact
  for (const char *extent : {"1", "34", "35", "1000"}) {
    const Row run = RunSingle({"3", "1000", extent, "1000", ""}, Of(Generator::kGlibc));
    const std::array<double, 3> held = WallGuardBounds(run);
    EXPECT_EQ(run.state.guard,
              run.state.ri < held[0] && run.state.ri < held[1] && run.state.ri < held[2])
        << extent;
  }
}

// The picture of rows handed over at once is the one gathered run by run.
TEST(PictureSvg, IsThePictureOfTheRowsGiven) {
  const Study study = PlanStudy({"10,20", "1", "1", "1", ""}, Of(Generator::kGlibc), true);
  std::vector<Row> rows;
  RunStudy(study, Of(Generator::kGlibc), [&](const Row &row) { rows.push_back(row); });
  StudyPicture picture(study, "title");
  for (const Row &row : rows) picture.Add(row);
  const std::string svg = PictureSvg(study, rows, "title");
  EXPECT_EQ(svg, picture.Svg());
  EXPECT_EQ(svg.rfind("<svg", 0) == 0 || svg.rfind("<?xml", 0) == 0, true);
  const Study single = PlanStudy({"1", "1", "1", "1", ""}, Of(Generator::kGlibc), true);
  EXPECT_EQ(FailureOf([&] { PictureSvg(single, {}, ""); }, kBadInput, false),
            "--plot needs one or two of count, a, b and c to vary (to have several values), and "
            "none does");
  // Named as the face's user asked for the picture.
  const Study three = PlanStudy({"1,2", "1,2", "1", "1..3", ""}, Of(Generator::kGlibc), true);
  EXPECT_EQ(FailureOf([&] { StudyPicture(three, "", "picture()"); }, kBadInput, false),
            "picture() needs one or two of count, a, b and c to vary (to have several values), "
            "and 3 do: count, a and c");
}

// --- Through the door -------------------------------------------------------

FaceControls Linux() {
  FaceControls controls;
  controls.generator = FaceGenerator::kLinux;
  return controls;
}

FaceRequest RequestOf(const ValueTexts &values, const FaceControls &controls) {
  FaceRequest request;
  request.values = values;
  request.controls = controls;
  return request;
}

// A refusal through the door: the engine's status and message, and whether
// it is a usage error or a value the dialogue asks for again.
TEST(FaceError, CarriesTheStatusTheMessageAndWhatTheConsoleDoesWithIt) {
  struct Case {
    std::function<void()> call;
    bool usage, again;
    std::string message;
  };
  const Case cases[] = {
      {[] { FaceCount("12.5"); }, false, true,
       "the count of particles must be a whole number from 0 to 2147483647, got \"12.5\""},
      {[] { FaceExtent("x", "second"); }, false, true,
       "the vessel's second extent must be a decimal number from -1.79769e+308 to 1.79769e+308, "
       "got \"x\""},
      {[] { FaceSeed("-1"); }, true, false,
       "the seed must be a whole number from 0 to 4294967295, got \"-1\""},
      {[] { GeneratorNamed("Linux"); }, false, false,
       R"(the generator must be "linux" or "windows", got "Linux")"},
      {[] {
         RunSingle({"1", "1", "y", "1", ""}, Linux());
       },
       false, true,
       "the vessel's second extent must be a decimal number from -1.79769e+308 to 1.79769e+308, "
       "got \"y\""},
      {[] {
         FaceStudy(RequestOf({"1..1000001", "1", "1", "1", ""}, Linux()));
       },
       false, false, "a study may have at most 1000000 runs, and this one would have 1000001"},
  };
  for (const Case &x : cases) {
    try {
      x.call();
      ADD_FAILURE() << "accepted: " << x.message;
    } catch (const FaceError &failure) {
      EXPECT_EQ(failure.what(), x.message);
      EXPECT_EQ(failure.status(), FaceStatus::kBadInput) << x.message;
      EXPECT_EQ(failure.usage(), x.usage) << x.message;
      EXPECT_EQ(failure.again(), x.again) << x.message;
    }
  }
}

// The dialogue's two steps are the single run of the same values.
TEST(FaceRun, InTwoStepsIsTheSingleRunOfTheSameValues) {
  FaceRun run("3", Linux());
  run.Ensemble(57);
  const Row stepped = run.Push(3, 4, 5);
  const Row single = RunSingle({"57", "3", "4", "5", "3"}, Linux());
  EXPECT_EQ(stepped.seed, 3u);
  EXPECT_EQ(stepped.count, 57);
  EXPECT_SAME(stepped.pressure, single.pressure);
  EXPECT_SAME(stepped.temperature, single.temperature);
  EXPECT_EQ(stepped.strokes, single.strokes);
  EXPECT_SAME(stepped.state.t, single.state.t);
  FaceRun given({"57", "3", "4", "5", ""}, Linux());
  EXPECT_EQ(given.Count(), 57);
  given.Ensemble();
  EXPECT_EQ(given.Push().seed, 1u);  // the unseeded gas is that of seed 1
}

// Lists of one value each are that single run, with the texts its values
// were checked as; a summary, the state or a format asks for the table.
TEST(FaceStudy, ListsOfOneValueEachAreTheSingleRunUnlessATableIsAsked) {
  struct Case {
    ValueTexts values;
    bool summary, state, format;
    std::optional<ValueTexts> single;
  };
  const Case cases[] = {
      {{"10..10", "1", "1", "1", ""}, false, false, false, ValueTexts{"10", "1", "1", "1", ""}},
      {{"10", "1", "2..2..5", "1", "7..7"},
       false,
       false,
       false,
       ValueTexts{"10", "1", "2", "1", "7"}},
      {{"10..10", "1", "1", "1", ""}, true, false, false, std::nullopt},
      {{"10..10", "1", "1", "1", ""}, false, true, false, std::nullopt},
      {{"10..10", "1", "1", "1", ""}, false, false, true, std::nullopt},
      {{"10", "1", "1", "1", "1,2"}, false, false, false, std::nullopt},
  };
  for (const Case &x : cases) {
    FaceRequest request = RequestOf(x.values, Linux());
    request.summary = x.summary;
    request.state = x.state;
    if (x.format) request.format = Format::kCsv;
    const std::optional<ValueTexts> single = FaceStudy(request).SingleRun();
    SCOPED_TRACE(x.values.count + " " + x.values.b + " " + x.values.seed);
    ASSERT_EQ(single.has_value(), x.single.has_value());
    if (!single) continue;
    for (const auto &[got, expected] :
         {std::pair{single->count, x.single->count}, std::pair{single->a, x.single->a},
          std::pair{single->b, x.single->b}, std::pair{single->c, x.single->c},
          std::pair{single->seed, x.single->seed}}) {
      EXPECT_EQ(got, expected);
    }
  }
}

// A summary's study hands each row over with the group it completes, whose
// line is the only one the table writes; a study without one, each row's.
TEST(FaceStudy, HandsEachRowOverWithTheGroupItCompletes) {
  for (const bool summary : {false, true}) {
    FaceRequest request = RequestOf({"10", "1,2", "1", "1", "1..3"}, Linux());
    request.summary = summary;
    FaceStudy study(request);
    const FaceTable table(Format::kCsv, false, summary);
    std::vector<std::uint32_t> seeds;
    std::string lines;
    std::vector<std::uint64_t> grouped;
    study.Run([&](const Row &row, const GroupRow *group) {
      seeds.push_back(row.seed);
      if (group != nullptr) grouped.push_back(group->runs);
      lines += table.LineOf(row, group);
    });
    EXPECT_EQ(seeds, (std::vector<std::uint32_t>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(grouped, (summary ? std::vector<std::uint64_t>{3, 3} : std::vector<std::uint64_t>{}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), summary ? 2 : 6);
    EXPECT_FALSE(study.HasPicture());
  }
}

// A false from the progress stops a study through the door as FaceStopped:
// a study hours long, stopped at the first progress told.
TEST(FaceStudy, AFalseFromTheProgressStopsItAsFaceStopped) {
  FaceControls stopping = Linux();
  stopping.threads = 2;
  std::uint64_t told = 0;
  stopping.progress = [&](std::uint64_t, std::uint64_t, const char *) { return ++told < 1; };
  FaceStudy study(RequestOf({"2147483647", "1..40", "1", "1", "1..1000"}, stopping));
  std::uint64_t rows = 0;
  EXPECT_THROW(study.Run([&](const Row &, const GroupRow *) { ++rows; }), FaceStopped);
  EXPECT_EQ(told, 1u);
  EXPECT_LT(rows, study.Runs());
}

// Every face's title is the command line's, each argument shown as a
// message shows it.
TEST(PictureTitle, IsTheCommandLineWithEachArgumentShownWhole) {
  EXPECT_EQ(PictureTitle(std::vector<std::string>{"--plot=a b.svg", "1,2", "x\x01y"}),
            "perfektgas --plot=a b.svg 1,2 x\\x01y");
  EXPECT_EQ(PictureTitle(std::vector<std::string>{}), "perfektgas");
  EXPECT_EQ(PictureTitle(ValueTexts{"1,2", "1", "1", "1", "5..6"}),
            "perfektgas --seed=5..6 --plot=perfektgas.svg -- 1,2 1 1 1");
  EXPECT_EQ(PictureTitle(ValueTexts{"1,2", "1", "1", "1", ""}),
            "perfektgas --plot=perfektgas.svg -- 1,2 1 1 1");
}

}  // namespace

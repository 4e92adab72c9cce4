/*
 * Drives run_cooling with small objects that play the part of the chain, so that the stop rule,
 * the temperatures and the printed lines can be checked without any geometry. The cooling calls
 * step() for each move and set_temperature() after each level, the last one included, so the
 * objects can split their records into levels by that call alone. Scripted_moves follows a fixed
 * list of level kinds and play() wraps one such run; the final test replaces the script with
 * random acceptances and checks the rules themselves.
 */
#include "chromlat/engine/cooling.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one level of a scripted run accepts: move k (1-based) of the level is accepted when
// accept(k) says so.
enum class Level { unsuccessful, successful, last_move_success, one_short };

// For 3 beads a level has 300 moves and needs 30 acceptances: last_move_success accepts moves 271
// to 300, exactly 30, while one_short starts at 272 and gets 29.
bool accepts(Level level, int move, int bead_count) {
    switch (level) {
        case Level::unsuccessful:
            return false;
        case Level::successful:
            return true;
        case Level::last_move_success:  // acceptances 1..10N land on moves 90N+1..100N
            return move > 90 * bead_count;
        case Level::one_short:  // 10N - 1 acceptances, the last on the 100N-th move
            return move > 90 * bead_count + 1;
    }
    return false;
}

// Plays a script of levels (the last entry repeats) and records what the cooling did.
struct Scripted_moves {
    // The first three fields are filled by position in brace initialisers, so their order matters.
    int bead_count;
    std::vector<Level> script;
    double temperature;  // as the cooling last set it
    double cost_value = 2.5;

    // The three records start with one open entry for the first level, because no
    // set_temperature() call comes before it. Their last entries always belong to the same level.
    std::vector<int> moves_per_level{0};
    std::vector<int> accepted_per_level{0};
    std::vector<std::vector<double>> temperatures_seen{{}};

    bool step() {
        std::size_t level = moves_per_level.size() - 1;
        // Levels past the end of the script reuse its last entry, so a cooling that misses its
        // stop shows up as extra levels. The script must not be empty, since size() - 1 would wrap
        // around.
        Level kind = script[std::min(level, script.size() - 1)];
        // Incremented before use, which gives the 1-based move number that accepts() expects.
        int move = ++moves_per_level.back();
        temperatures_seen.back().push_back(temperature);
        bool accepted = accepts(kind, move, bead_count);
        if (accepted) ++accepted_per_level.back();
        return accepted;
    }
    double cost() const { return cost_value; }
    double chain_cost() const { return cost_value; }
    // Closes the current level and opens the next, even when no next level will run.
    void set_temperature(double new_temperature) {
        temperature = new_temperature;
        moves_per_level.push_back(0);
        accepted_per_level.push_back(0);
        temperatures_seen.emplace_back();
    }
};

struct Script_result {
    Cooling_outcome outcome;
    std::vector<int> moves;  // per level run
    std::string printed;
};

Script_result play(int bead_count, std::vector<Level> script, bool print_cost = false,
                   int max_levels = 1000000) {
    // The same 10.0 must be given here and to run_cooling: the starting temperature is not
    // announced through set_temperature(), so the object has to know it already.
    Scripted_moves moves{bead_count, script, 10.0};
    Cooling_schedule schedule = cooling_schedule_for(bead_count);
    schedule.max_levels = max_levels;
    std::ostringstream out;
    Script_result result;
    result.outcome = run_cooling(moves, schedule, 10.0, print_cost, out);
    // Drops the empty entry that set_temperature() opened after the last level.
    result.moves.assign(moves.moves_per_level.begin(), moves.moves_per_level.end() - 1);
    result.printed = out.str();
    return result;
}

constexpr Level U = Level::unsuccessful;
constexpr Level S = Level::successful;

}  // namespace

TEST(Cooling, ScheduleScalesWithBeadCount) {
    Cooling_schedule schedule = cooling_schedule_for(7);
    EXPECT_EQ(schedule.moves_per_level, 700);
    EXPECT_EQ(schedule.accepted_target, 70);
    EXPECT_EQ(schedule.max_levels, 1000000);
    EXPECT_EQ(schedule.cooling_factor, 0.9);
    EXPECT_EQ(schedule.stop_after_unsuccessful, 3);
}

// With 3 beads, an unsuccessful level takes all 300 moves and an all-accepting one stops at 30. In
// the second case the success at level 3 resets the count of failures, so three more are needed
// and the run has six levels.
TEST(Cooling, StopRuleSequences) {
    struct Case {
        const char* name;
        std::vector<Level> script;
        std::vector<int> moves;  // per level, N = 3
    };
    const Case cases[] = {
        {"three unsuccessful at the start", {U, U, U}, {300, 300, 300}},
        {"U U S U U U stops after six", {U, U, S, U, U, U}, {300, 300, 30, 300, 300, 300}},
        {"10N-th acceptance on the last move is a success",
         {U, U, Level::last_move_success, U, U, U},
         {300, 300, 300, 300, 300, 300}},
        {"one acceptance short is a failure", {U, U, Level::one_short}, {300, 300, 300}},
        {"all-accepting level ends after exactly 10N", {S, S, U, U, U}, {30, 30, 300, 300, 300}},
    };
    for (const Case& c : cases) {
        Script_result result = play(3, c.script);
        EXPECT_EQ(result.moves, c.moves) << c.name;
        EXPECT_EQ(result.outcome.levels, static_cast<int>(c.moves.size())) << c.name;
        long long total = 0;
        for (int m : c.moves) total += m;
        EXPECT_EQ(result.outcome.moves, total) << c.name;
    }
}

// The temperature is printed once per level run. The fall after the sixth level, to 5.31441, is
// not printed.
TEST(Cooling, PrintsEachLevelTemperatureCoolingByNineTenths) {
    Script_result result = play(2, {U, U, S, U, U, U});
    EXPECT_EQ(result.printed,
              "Temperature: 10\nTemperature: 9\nTemperature: 8.1\nTemperature: 7.29\n"
              "Temperature: 6.561\nTemperature: 5.9049\n");
}

TEST(Cooling, CostOneAddsTheCostLineAfterEachLevel) {
    Script_result result = play(2, {S, U, U, U}, true);
    EXPECT_EQ(result.printed,
              "Temperature: 10\nTemperature: 10; Cost: 2.5\n"
              "Temperature: 9\nTemperature: 9; Cost: 2.5\n"
              "Temperature: 8.1\nTemperature: 8.1; Cost: 2.5\n"
              "Temperature: 7.29\nTemperature: 7.29; Cost: 2.5\n");
}

TEST(Cooling, TemperatureChangesOnlyBetweenLevels) {
    Scripted_moves moves{2, {U, S, U, U, U}, 10.0};
    std::ostringstream out;
    Cooling_outcome outcome = run_cooling(moves, cooling_schedule_for(2), 10.0, false, out);
    // Built by repeated multiplication as the cooling does it, because the comparisons are exact
    // and a power of 0.9 could round differently. After the loop it has fallen once per level,
    // which is also what final_temperature reports: five levels lead from 10 to 5.9049.
    double expected = 10.0;
    for (int level = 0; level < outcome.levels; ++level) {
        for (double seen : moves.temperatures_seen[level]) EXPECT_EQ(seen, expected) << "level " << level + 1;
        expected *= 0.9;
    }
    EXPECT_EQ(outcome.final_temperature, expected);
    EXPECT_EQ(moves.temperature, expected);
}

// One bead needs 10 acceptances, so every level succeeds after 10 moves and the limit is the only
// thing that can end the run.
TEST(Cooling, LevelLimitEndsACoolingThatNeverFails) {
    Script_result result = play(1, {S}, false, 5);
    EXPECT_EQ(result.outcome.levels, 5);
    EXPECT_EQ(result.moves, (std::vector<int>{10, 10, 10, 10, 10}));
}

// No bead, no move: no level can fail, so only the level limit ends the cooling.
TEST(Cooling, NoBeadsRunsEveryLevelWithoutMoves) {
    // With no beads the target of 0 acceptances is met before the first move, so the script's
    // unsuccessful entry is never consulted.
    Script_result result = play(0, {U}, false, 1000);
    EXPECT_EQ(result.outcome.levels, 1000);
    EXPECT_EQ(result.outcome.moves, 0);
    // rfind with position 0 tests only whether the text starts this way.
    EXPECT_EQ(result.printed.rfind("Temperature: 10\nTemperature: 9\nTemperature: 8.1\n", 0), 0u);
    std::size_t lines = 0;
    for (char c : result.printed) lines += c == '\n';
    EXPECT_EQ(lines, 1000u);
}

// For random acceptances: every level makes 10N to 100N moves; it ends early exactly when
// it reached 10N acceptances; the cooling stops at the first third unsuccessful level in a row.
TEST(Cooling, StopRuleHoldsForRandomAcceptances) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 generator(seed);
        // The seeds cycle through 1 to 4 beads, and the starting acceptance rates below through
        // 0.3 to 0.7.
        const int bead_count = 1 + static_cast<int>(seed % 4);
        // Acceptance falls as the chain cools, as in a real run.
        struct Random_moves {
            std::mt19937& generator;
            double rate;
            std::vector<int> moves{0}, accepted{0};
            bool step() {
                ++moves.back();
                bool yes = std::uniform_real_distribution<double>(0.0, 1.0)(generator) < rate;
                accepted.back() += yes;
                return yes;
            }
            double cost() const { return 0.0; }
            double chain_cost() const { return 0.0; }
            void set_temperature(double) {
                // The falling rate is what brings each run to an end: from 0.7 it drops below 0.1
                // after 12 levels, and then a level on average falls short of 10 acceptances in
                // 100 moves.
                rate *= 0.85;
                moves.push_back(0);
                accepted.push_back(0);
            }
        } moves{generator, 0.3 + 0.1 * static_cast<double>(seed % 5)};
        std::ostringstream out;
        Cooling_outcome outcome = run_cooling(moves, cooling_schedule_for(bead_count), 10.0, false, out);
        // One entry more than levels, opened by the call after the last level.
        ASSERT_EQ(moves.moves.size(), static_cast<std::size_t>(outcome.levels) + 1) << seed;
        int in_row = 0;
        for (int level = 0; level < outcome.levels; ++level) {
            int made = moves.moves[level], got = moves.accepted[level];
            ASSERT_GE(made, 10 * bead_count) << seed;
            ASSERT_LE(made, 100 * bead_count) << seed;
            // Acceptances can equal the target but not exceed it, since the level ends on reaching
            // it; a failed level must have used every move.
            bool success = got == 10 * bead_count;
            ASSERT_TRUE(success || (made == 100 * bead_count && got < 10 * bead_count)) << seed;
            in_row = success ? 0 : in_row + 1;
            // Comparing the two conditions covers both mistakes at once: stopping before the third
            // failure in a row and going on after it.
            ASSERT_EQ(in_row == 3, level == outcome.levels - 1) << seed << " level " << level + 1;
        }
    }
}

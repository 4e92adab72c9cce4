/*
 * Checks a doubly linked chain of beads through its public fields, its 1-based getters and its
 * setter. Calls that succeed run in the test process itself, on lists that chain_of fills with
 * predictable coordinates. Calls that must fail end the process, so they run in a child whose exit
 * status and printed text are compared with the message strings below. Those strings are matched
 * in full, down to the newline, so a change of wording in the list breaks these tests.
 */
#include "chromlat/model/double_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/capture.h"

namespace {

// Bead k gets (k, 10k, 100k), so a value read back shows which bead and which coordinate it came
// from: in a chain of 4, 300 can only be z of bead 3. Zero beads skips the loop and gives an empty
// list.
Double_list chain_of(int beads) {
    Double_list list;
    for (int k = 1; k <= beads; ++k) list.append_node(k, 10 * k, 100 * k);
    return list;
}

// The x getter's empty message carries a prefix that the others lack, so x needs a string of its
// own while y and z share the next one.
const std::string get_x_empty = "Fatal Error: Cannot get the value of node, list is empty!\n";
const std::string get_yz_empty = "Cannot get the value of node, list is empty!\n";
const std::string invalid = "Position of the list starting from 1. Invalid position number!\n";
const std::string beyond_get = "This is beyond the number of node in the list! Cannot get value!\n";
const std::string beyond_set = "This is beyond the number of node in the list! Cannot set value!\n";
const std::string set_empty = "Cannot set the value of node, list is empty!\n";

}  // namespace

TEST(Double_list, StartsEmpty) {
    Double_list list;
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(Double_list, AppendOnEmptyListMakesHead) {
    Double_list list;
    list.append_node(1, 2, 3);
    ASSERT_NE(list.head, nullptr);
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.head->next, nullptr);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.head->x, 1);
    EXPECT_EQ(list.head->y, 2);
    EXPECT_EQ(list.head->z, 3);
}

TEST(Double_list, LinksStayConsistentAsTheListGrows) {
    Double_list list = chain_of(5);
    EXPECT_EQ(list.count, 5);
    int walked = 0;
    const node* previous = nullptr;
    // Following next while comparing prev with the bead just left checks both directions of each
    // link. The head must have a null prev because previous starts as null.
    for (const node* bead = list.head; bead != nullptr; bead = bead->next) {
        EXPECT_EQ(bead->prev, previous);
        previous = bead;
        ++walked;
        EXPECT_EQ(bead->x, walked);
    }
    EXPECT_EQ(walked, 5);
}

TEST(Double_list, GettersReadEveryPosition) {
    Double_list list = chain_of(4);
    for (int p = 1; p <= 4; ++p) {
        EXPECT_EQ(list.get_x_value(p), p);
        EXPECT_EQ(list.get_y_value(p), 10 * p);
        EXPECT_EQ(list.get_z_value(p), 100 * p);
    }
}

TEST(Double_list, FractionalPositionsRoundUp) {
    Double_list list = chain_of(3);
    // A position rounds up to a whole bead: 2.5 reads bead 3, and 0.25 reads bead 1, so a fraction
    // between 0 and 1 is still valid. Even 2.0000001 moves on to bead 3.
    EXPECT_EQ(list.get_x_value(2.5), 3);
    EXPECT_EQ(list.get_x_value(0.25), 1);
    EXPECT_EQ(list.get_y_value(1.0), 10);
    EXPECT_EQ(list.get_z_value(2.0000001), 300);
}

TEST(Double_list, SetValueOverwritesCoordinatesOnly) {
    Double_list list = chain_of(3);
    node* second = list.head->next;
    list.set_value(2, -1.5, 0.25, 7);
    EXPECT_EQ(list.head->next, second);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.get_x_value(2), -1.5);
    EXPECT_EQ(list.get_y_value(2), 0.25);
    EXPECT_EQ(list.get_z_value(2), 7);
    // xs counts from 0, so position 2 is xs[1]; it must agree with the getter.
    EXPECT_EQ(list.xs[1], -1.5);
    EXPECT_EQ(list.get_x_value(3), 3);
}

TEST(Double_list, ClearEmptiesTheList) {
    Double_list list = chain_of(3);
    list.clear();
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.count, 0);
    list.append_node(9, 9, 9);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.get_x_value(1), 9);
}

TEST(Double_list, CopiesAreIndependent) {
    Double_list source = chain_of(3);
    Double_list copy = source;
    // Changing the source after the copy was made would show through as 42 if the two lists shared
    // storage.
    source.set_value(1, 42, 42, 42);
    EXPECT_EQ(copy.get_x_value(1), 1);
    EXPECT_EQ(copy.count, 3);
    EXPECT_NE(copy.head, source.head);
    Double_list assigned;
    assigned = copy;
    EXPECT_EQ(assigned.get_z_value(3), 300);
}

TEST(Double_list, MovesTransferTheBeads) {
    Double_list source = chain_of(2);
    node* head = source.head;
    Double_list moved = std::move(source);
    // The same node address after the move shows that the beads were handed over, not copied.
    EXPECT_EQ(moved.head, head);
    EXPECT_EQ(moved.count, 2);
    EXPECT_EQ(moved.get_x_value(2), 2);
}

struct failure_case {
    const char* name;
    int beads;
    char operation;  // x, y, z or s(et)
    double position;
    const std::string* message;
};

class Double_list_failure : public ::testing::TestWithParam<failure_case> {};

TEST_P(Double_list_failure, EndsTheProcessWithItsMessage) {
    const failure_case& c = GetParam();
    // The list is built inside the child, so the exit that the failing call causes leaves the test
    // process running.
    child_outcome outcome = run_in_child([&] {
        Double_list list = chain_of(c.beads);
        switch (c.operation) {
            case 'x':
                list.get_x_value(c.position);
                break;
            case 'y':
                list.get_y_value(c.position);
                break;
            case 'z':
                list.get_z_value(c.position);
                break;
            default:
                list.set_value(c.position, 0, 0, 0);
                break;
        }
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.out, *c.message);
}

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The cases fix the order of the checks: emptiness comes before position, so 0 and -3 on an empty
// list give the empty message, while on two beads they are invalid. NaN counts as invalid,
// infinity as beyond the end. 3.5 on three beads rounds up to 4, one too far.
INSTANTIATE_TEST_SUITE_P(Messages, Double_list_failure,
                         ::testing::Values(failure_case{"x_empty", 0, 'x', 1, &get_x_empty},
                                           failure_case{"y_empty", 0, 'y', 0, &get_yz_empty},
                                           failure_case{"z_empty_negative", 0, 'z', -3, &get_yz_empty},
                                           failure_case{"y_zero", 2, 'y', 0, &invalid},
                                           failure_case{"z_negative", 2, 'z', -3, &invalid},
                                           failure_case{"x_nan", 2, 'x', not_a_number, &invalid},
                                           failure_case{"x_beyond", 1, 'x', 2, &beyond_get},
                                           failure_case{"y_just_beyond", 3, 'y', 3.5, &beyond_get},
                                           failure_case{"z_infinite", 3, 'z', infinity, &beyond_get},
                                           failure_case{"set_empty", 0, 's', 1, &set_empty},
                                           failure_case{"set_beyond", 2, 's', 3, &beyond_set}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Double_list, ClearedListReportsEmptyOnEveryGetter) {
    for (char operation : {'x', 'y', 'z'}) {
        child_outcome outcome = run_in_child([&] {
            Double_list list = chain_of(2);
            list.clear();
            if (operation == 'x') list.get_x_value(1);
            if (operation == 'y') list.get_y_value(1);
            if (operation == 'z') list.get_z_value(1);
        });
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.out, operation == 'x' ? get_x_empty : get_yz_empty);
    }
}

TEST(Double_list, SetValueBelowOneReachesHead) {
    Double_list list = chain_of(2);
    // The y getter refuses position 0 on a list of two beads, but set_value takes it and writes to
    // the head.
    list.set_value(0, 5, 6, 7);
    EXPECT_EQ(list.get_x_value(1), 5);
    EXPECT_EQ(list.get_x_value(2), 2);
}

#pragma once

#include <string>

#include "input/contact_matrix.h"

// A text contact file is one of two forms, told apart by its first line and its line count:
//  - pairs: every line "bin1 bin2 count" (0-based bins, as `cooler dump` prints them), when
//    the first line holds exactly three numbers and the file does not have exactly three lines;
//  - dense: a square matrix in the grammar of the target distance matrix, in every other case.
// So a file of three lines of three numbers is always a 3 x 3 matrix; a list of exactly three
// pairs needs a fourth line, such as "0 0 0".
enum class Contact_text_form { dense, pairs };

Contact_text_form detect_contact_text_form(const std::string& path);

// Reads either form into a symmetric matrix; ends the process with a message naming the file
// on any fault. A dense matrix is made symmetric by averaging its two halves; in the pair form a
// pair and its mirror add up, and the matrix has one bin more than the largest bin named.
Contact_matrix read_contact_text(const std::string& path);

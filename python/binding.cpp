// The C++ side of the chromlat module: the command line's own run, made in this process, with its
// console captured and its refusals raised. Everything Pythonic is in chromlat/__init__.py.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "chromlat/driver/final_chain.h"
#include "chromlat/driver/kept_runs.h"
#include "chromlat/driver/option_table.h"
#include "chromlat/driver/run.h"
#include "chromlat/messages/fatal.h"

namespace py = pybind11;

namespace {

// Raised as chromlat.Error, a ValueError, with the program's message.
struct Refusal {
    std::string message;
};

// Lines of the console handed on to a Python callable as they end; the run holds no GIL. The
// caller keeps the callable alive for the call.
class Python_console : public std::streambuf {
public:
    explicit Python_console(py::handle echo) : echo_(echo) {}
    ~Python_console() override { hand_on(); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        line_ += traits_type::to_char_type(c);
        if (c == '\n' || c == '\r') hand_on();
        return c;
    }
    int sync() override {
        hand_on();
        return 0;
    }

private:
    void hand_on() {
        if (line_.empty()) return;
        py::gil_scoped_acquire gil;
        try {
            echo_(line_);
        } catch (py::error_already_set& failure) {
            // A console that cannot take a line is no reason to lose the run.
            failure.discard_as_unraisable("chromlat progress");
        }
        line_.clear();
    }
    py::handle echo_;
    std::string line_;
};

// std::cout goes to the transcript, and with an echo (not None) to it as well, for the call.
class Captured_console : public std::streambuf {
public:
    explicit Captured_console(py::handle echo)
        : progress_(!echo.is_none()), echo_(echo), saved_(std::cout.rdbuf(this)) {}
    ~Captured_console() override {
        std::cout.rdbuf(saved_);
        if (progress_) echo_.pubsync();
    }
    Captured_console(const Captured_console&) = delete;
    Captured_console& operator=(const Captured_console&) = delete;
    std::string text() const { return transcript_.str(); }

protected:
    // The runs of an ensemble print from their own threads, as std::cout allows.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char text = traits_type::to_char_type(c);
        xsputn(&text, 1);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::lock_guard<std::mutex> hold(writing_);
        transcript_.write(text, count);
        if (progress_) echo_.sputn(text, count);
        return count;
    }
    int sync() override {
        std::lock_guard<std::mutex> hold(writing_);
        return progress_ ? echo_.pubsync() : 0;
    }

private:
    std::mutex writing_;
    bool progress_;
    std::ostringstream transcript_;
    Python_console echo_;
    std::streambuf* saved_;
};

// The last line the run wrote: what it said when it refused or failed without a message of its own.
std::string last_line(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "the run failed";
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}

// The standard output and the fatal path are the process's own: one call at a time.
std::mutex one_call;

// Makes the call with the interpreter free and std::cout captured; returns what it printed. A
// call that fails (returns false) or ends as a fatal condition raises its message.
template <typename Call>
std::string captured(py::handle echo, Call call) {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> hold(one_call);
    bool done = false;
    std::string refusal;
    std::string transcript;
    {
        Captured_console console(echo);
        try {
            done = call();
        } catch (const fatal_error& error) {
            refusal = error.message;
        }
        std::cout.flush();
        transcript = console.text();
    }
    if (!done) throw Refusal{refusal.empty() ? last_line(transcript) : refusal};
    return transcript;
}

struct Run_result {
    std::string transcript;
    std::vector<std::shared_ptr<Kept_structure>> structures;
    int best_run = 1;
};

Run_result run(std::vector<std::string> arguments, py::object echo) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    Kept_runs kept;
    Run_result result;
    result.transcript = captured(
        echo, [&] { return run_chromlat(static_cast<int>(arguments.size()), argv.data(), &kept) == 0; });
    for (Kept_structure& structure : kept.structures)
        result.structures.push_back(std::make_shared<Kept_structure>(std::move(structure)));
    result.best_run = kept.best_run;
    return result;
}

py::array_t<double> coordinates_of(const Kept_structure& kept) {
    const Double_list chain =
        written_chain(final_chain_of(kept.plan, *kept.simulation).chain, final_coordinate_style(kept.plan));
    py::array_t<double> coordinates({static_cast<py::ssize_t>(chain.size()), py::ssize_t{3}});
    auto cells = coordinates.mutable_unchecked<2>();
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const Point bead = chain.point(k);
        const auto row = static_cast<py::ssize_t>(k);
        cells(row, 0) = bead.x;
        cells(row, 1) = bead.y;
        cells(row, 2) = bead.z;
    }
    return coordinates;
}

// Per bead: its bin (chrom, start, end), or without bins "." and its place along the chain, as
// the bead table names it; and whether it is masked.
py::tuple beads_of(const Kept_structure& kept) {
    const std::size_t beads = final_chain_of(kept.plan, *kept.simulation).chain.size();
    const Chain_genome& genome = kept.record.genome;
    py::list chroms;
    py::array_t<long long> starts(static_cast<py::ssize_t>(beads));
    py::array_t<long long> ends(static_cast<py::ssize_t>(beads));
    py::array_t<bool> masked(static_cast<py::ssize_t>(beads));
    auto start = starts.mutable_unchecked<1>();
    auto end = ends.mutable_unchecked<1>();
    auto mask = masked.mutable_unchecked<1>();
    for (std::size_t k = 0; k < beads; ++k) {
        const auto row = static_cast<py::ssize_t>(k);
        const bool binned = k < genome.bins.size();
        chroms.append(binned ? genome.bins[k].chrom : std::string("."));
        start(row) = binned ? genome.bins[k].start : static_cast<long long>(k);
        end(row) = binned ? genome.bins[k].end : static_cast<long long>(k + 1);
        mask(row) = is_masked(genome, k);
    }
    return py::make_tuple(chroms, starts, ends, masked);
}

void write_files(const Kept_structure& kept, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<Named_path> named;
    for (const auto& [option, path] : files) named.push_back({option, path});
    captured(py::none(), [&] { return write_kept_files(kept, named, std::cout); });
}

std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const Option_row& row : option_table()) names.emplace_back(row.name + 1);
    return names;
}

}  // namespace

PYBIND11_MODULE(_chromlat, module) {
    module.doc() = "The chromlat library, as the chromlat package calls it";
    set_fatal_unwinds(true);
    static py::exception<Refusal> error(module, "Error", PyExc_ValueError);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Refusal& refusal) {
            error(refusal.message.c_str());
        }
    });

    py::class_<Kept_structure, std::shared_ptr<Kept_structure>>(module, "Structure")
        .def_property_readonly("run", [](const Kept_structure& kept) { return kept.run; })
        .def_property_readonly("coordinates", &coordinates_of)
        .def_property_readonly("beads", &beads_of)
        .def_property_readonly("report_text", &report_text)
        .def("write", &write_files, py::arg("files"));

    py::class_<Run_result>(module, "Run")
        .def_readonly("transcript", &Run_result::transcript)
        .def_readonly("structures", &Run_result::structures)
        .def_readonly("best_run", &Run_result::best_run);

    module.def("run", &run, py::arg("arguments"), py::arg("echo") = py::none(),
               "Runs the command line given as its arguments, program name first; echo, when not None, is "
               "called with each line it prints.");
    module.def("option_names", &option_names,
               "The command line's options that take a value, without the dash.");
}

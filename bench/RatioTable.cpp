// Reads the JSON output of the benchmark programs and prints one table: the
// median time of each pair's project and limit runs and their ratio.
// Usage: BenchRatioTable [--condition TEXT]... FILE.json...
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// One time per repetition, in nanoseconds whatever unit the file used.
struct Side {
  std::vector<double> nanoseconds;
  bool realTime = false;
};

struct Pair {
  Side project;
  Side limit;
};

// A unit other than these three is taken as nanoseconds; 2.5 us gives 2500.
double ToNanoseconds(double value, const std::string& unit) {
  if (unit == "us") return value * 1e3;
  if (unit == "ms") return value * 1e6;
  if (unit == "s") return value * 1e9;
  return value;
}

// Sorts its own copy, so the caller's order stays. An even count averages the two middle values:
// 1, 2, 4 and 9 give 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The unit is chosen before rounding: 2500 prints as 2.50 µs, but 999.96 as 1000.0 ns.
std::string Time(double ns) {
  char text[32];
  if (ns >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  } else if (ns >= 1e3) {
    std::snprintf(text, sizeof text, "%.2f µs", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", ns);
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> conditions;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--condition" && i + 1 < argc) {
      conditions.emplace_back(argv[++i]);
    } else {
      files.push_back(arg);
    }
  }

  // Pairs by name, so an area's pairs stand together.
  std::map<std::string, Pair> pairs;
  std::string context;
  for (const std::string& file : files) {
    std::ifstream in(file);
    // A program none of whose benchmarks matched the filter writes nothing.
    if (in.peek() == std::ifstream::traits_type::eof()) continue;
    nlohmann::json doc;
    try {
      in >> doc;
    } catch (const std::exception& e) {
      std::cerr << file << ": " << e.what() << "\n";
      return 1;
    }
    // The first file with a context supplies the machine line; later ones are not compared with
    // it.
    if (context.empty() && doc.contains("context")) {
      const auto& c = doc["context"];
      char text[160];
      std::snprintf(text, sizeof text, "%d CPUs at %.0f MHz, frequency scaling %s", c.value("num_cpus", 0),
                    c.value("mhz_per_cpu", 0.0), c.value("cpu_scaling_enabled", false) ? "on" : "off");
      context = text;
    }
    for (const auto& run : doc.value("benchmarks", nlohmann::json::array())) {
      // Google Benchmark also writes aggregate rows such as mean and median; counting them as
      // repetitions would distort the median taken here.
      if (run.value("run_type", "") != "iteration") continue;
      std::string name = run.value("run_name", run.value("name", ""));
      bool realTime = false;
      // This ending stands after the side's, so it has to come off first: "read/project/real_time"
      // becomes "read/project" and then the pair "read". It also decides which clock is read
      // below.
      if (EndsWith(name, "/real_time")) {
        name.resize(name.size() - 10);
        realTime = true;
      }
      Side* side = nullptr;
      std::string pair;
      // Indexing the map creates the pair at its first run, so a pair with runs for one side only
      // still gets a row, marked as missing a side. Names with neither ending are left out.
      if (EndsWith(name, "/project")) {
        pair = name.substr(0, name.size() - 8);
        side = &pairs[pair].project;
      } else if (EndsWith(name, "/limit")) {
        pair = name.substr(0, name.size() - 6);
        side = &pairs[pair].limit;
      } else {
        continue;
      }
      const std::string unit = run.value("time_unit", "ns");
      side->realTime = realTime;
      side->nanoseconds.push_back(ToNanoseconds(run.value(realTime ? "real_time" : "cpu_time", 0.0), unit));
    }
  }

  for (const std::string& c : conditions) std::cout << "- " << c << "\n";
  if (!context.empty()) std::cout << "- " << context << "\n";
  std::cout << "- medians of each side's repetitions; CPU time, or wall-clock time where marked (wall)\n\n";
  std::cout << "| pair | project | limit | project ÷ limit |\n|---|---:|---:|---:|\n";
  for (const auto& [name, p] : pairs) {
    if (p.project.nanoseconds.empty() || p.limit.nanoseconds.empty()) {
      std::cout << "| " << name << " | | | one side missing |\n";
      continue;
    }
    const double project = Median(p.project.nanoseconds);
    const double limit = Median(p.limit.nanoseconds);
    char ratio[32];
    // A ratio above 1 means the project is slower: 300 ns against 200 ns gives 1.50×. A limit of 0
    // prints 0.00× and avoids the division.
    std::snprintf(ratio, sizeof ratio, "%.2f×", limit > 0 ? project / limit : 0.0);
    std::cout << "| " << name << (p.project.realTime ? " (wall)" : "") << " | " << Time(project) << " | " << Time(limit)
              << " | " << ratio << " |\n";
  }
  return 0;
}

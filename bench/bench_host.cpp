#include "bench_host.h"

#include <algorithm>
#include <cmath>

namespace bench {

double Percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(std::ceil(fraction * values.size())) - 1);
  return values[fraction <= 0 ? 0 : index];
}

}  // namespace bench

// KQDataReport: the input method's daily usage report, one GET to the
// statistics host naming the machine (its app-specific id, never the
// hardware's), the product, the version, the channel and the system. Sent
// only while UsageReportEnabled is on and a statistics host is configured;
// the answer is ignored, and nothing is retried, logged or stored.
#pragma once

class KQDataReport {
 public:
  // YES whether or not the report arrived. Blocks for up to 10 s, so the
  // daily timer calls it on a worker.
  static bool reportDaily();
  // NO: there is no crash report.
  static bool reportCrash();
};

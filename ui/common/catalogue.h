#pragma once
// The rows of the text catalogue, split by family over a few source files.
// Only texts.cpp reads them; everyone else looks texts up through texts.h.

#include <cstddef>

namespace vl {
namespace catalogue {

struct Row {
    const char* key;
    const char* vi;
    const char* en;
};

struct Rows {
    const Row* rows;
    std::size_t count;
};

// The families, each in catalogue order; texts.cpp inserts them in this order.
Rows tipRows();           // tip
Rows noiseBatteryRows();  // noise, bat
Rows careAlertsRows();    // care, alerts
Rows settingsRows();      // cfg, ov, up, may
Rows restRows();          // cal, perf, hib and the small families

}  // namespace catalogue
}  // namespace vl

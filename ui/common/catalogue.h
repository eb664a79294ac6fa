#pragma once
// The rows of the text catalogue, split by family over a few source files.
// Only texts.cpp reads them; everyone else looks texts up through texts.h.
//
// One term per thing in each language, so a user meets the same word on
// every page (texts_test.cpp holds the retired variants). A few fixed texts
// keep older forms ("system drive", "CPU", "(trim)", "sức khoẻ"); they are
// not reworded.
//   computer                       máy (máy tính as a page name)
//   processor                      bộ xử lý             not "CPU"
//   memory                         bộ nhớ               RAM only for installed size
//   system disk                    ổ hệ thống           not "system drive"
//   free up memory                 giải phóng bộ nhớ    "thu gọn" is for lists
//   collapse / expand (a list)     thu gọn / mở rộng
//   disk check, optimize           kiểm tra ổ đĩa, tối ưu ổ đĩa
//   defragment, TRIM               chống phân mảnh, lệnh TRIM
//   notification                   thông báo            not "notice"
//   alert                          cảnh báo
//   Settings (the page)            Cài đặt              the system's own: lower case
//   update check                   kiểm tra bản mới     not "hỏi bản mới"
//   the developer's website        trang của nhà phát triển
//   overheating                    khi máy quá nóng     not "over-heat"
//   limit the processor speed      giới hạn tốc độ bộ xử lý
//   worn: slightly / very          đã mòn: hơi mòn / mòn nhiều
//   battery-health point (daily)   điểm sức khỏe pin
//   quiet, normal, loud, very loud yên tĩnh, bình thường, ồn, rất ồn
//   noise measurement              đo tiếng ồn
//   live listening, microphone     nghe trực tiếp, micro
//   top apps                       ứng dụng nặng nhất   not "heaviest apps"
//   dashed line                    đường nét đứt
//   administrator rights           quyền quản trị
//   the middle alert level         Cần xem / đáng xem   "Worth a look"; not "cần để ý", "worth watching"
//   the own-use limit              mức cho phép         "limit", not "allowance"
//   the battery charge chart       diễn biến pin        "charge chart", not "battery trace"
//   an update check's bad answer   phản hồi không hợp lệ "invalid response", not "reply"
// English is in sentence case; page names (Settings, Battery) keep a capital.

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

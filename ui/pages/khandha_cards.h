#pragma once
// The overview's five khandha cards (Rūpa, Vedanā, Saññā, Saṅkhāra, Viññāṇa)
// and the detail tile under them. A click on a card expands it and the tile
// shows three facts of the latest view for it; a second click closes it, a
// click on another card switches to that one.

#include <QColor>
#include <QWidget>

#include <array>
#include <memory>

#include "engine/view.h"

class QFrame;
class QGridLayout;
class QLabel;

namespace vl {

// Places five frames in one row of `grid`, or in three rows (two, two, then
// the fifth across both columns) when `narrow`; the khandha cards and the
// overview's value tiles share it.
void arrangeFive(QGridLayout* grid, const std::array<QFrame*, 5>& items, bool narrow);

class KhandhaCards : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kKhandhaCount = 5;

  // `selected` is the card expanded at first (-1 none); the tile shows it
  // with the first view.
  explicit KhandhaCards(int selected, QWidget* parent = nullptr);

  // Expands card i, or closes it when it is the expanded one.
  void toggleKhandha(int i);
  // Marks the expanded card and fills the detail tile from the latest view.
  void fillKhandhaDetail();
  // A new view: the Viññāṇa card's subtitle, and the detail while a card is
  // expanded.
  void showView(std::shared_ptr<const View> view);
  // Recolours the five card icons.
  void tint(const QColor& colour);
  void setNarrow(bool narrow);

  int selectedKhandha() const { return selectedKhandha_; }

 signals:
  // A click expanded card `index` or closed the expanded one (-1).
  void khandhaSelected(int index);

 private:
  std::shared_ptr<const View> view_;
  QGridLayout* khandhaGrid_ = nullptr;
  std::array<QFrame*, kKhandhaCount> khandhaCards_{};
  std::array<QLabel*, kKhandhaCount> khandhaIcons_{};
  std::array<QLabel*, kKhandhaCount> khandhaSubs_{};
  QFrame* detailTile_ = nullptr;
  std::array<QLabel*, 3> detailValues_{};
  std::array<QLabel*, 3> detailCaptions_{};
  int selectedKhandha_ = -1;
};

}  // namespace vl

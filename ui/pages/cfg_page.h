#pragma once
// The settings page's frame: boxed groups in two columns on a wide page and
// one column of collapsible groups on a narrow one, with the settings symbols
// in the groups' headers that follow the theme.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QEvent;
class QHBoxLayout;
class QLabel;
class QResizeEvent;
class QVBoxLayout;

namespace vl {

// One settings symbol on screen; the label is tracked weakly.
struct CfgIcon {
  QPointer<QLabel> ref;
  QLabel* label = nullptr;
  QString symbol;
};

class CfgPage : public QWidget {
 public:
  static constexpr int kNarrowBelow = 760;

  struct Group {
    QWidget* box = nullptr;
    QWidget* header = nullptr;  // the box's "boxHead" frame, may be null
    QLabel* arrow = nullptr;
    bool defaultOpen = true;  // open when the page turns narrow
    bool open = true;
  };

  explicit CfgPage(QWidget* parent = nullptr);
  ~CfgPage() override;

  // Registers a group box; `symbol` names its settings symbol, drawn in the
  // colour last given to retintCfgIcons.
  void addGroup(QWidget* box, bool defaultOpen, const char* symbol);
  void applyGroup(Group& g);
  // Arranges the groups for the offered width; unless forced, only when the
  // mode changed.
  void relayout(bool force);
  // The width the page is offered: inside a scroll area its viewport's, since
  // the page itself never gets narrower than its own minimum there; else its
  // own width.
  int offeredWidth() const;

  // Draws every live settings symbol, and those added later, in `colour`, and
  // forgets those whose label is gone.
  void retintCfgIcons(const QColor& colour);
  // The settings symbols shown, and their colour.
  const std::vector<CfgIcon>& cfgIcons() const { return icons_; }
  QColor symbolColour() const { return symbolColour_; }

  QVBoxLayout* rootLayout = nullptr;
  QVBoxLayout* leftColumn = nullptr;
  QVBoxLayout* rightColumn = nullptr;
  QHBoxLayout* columnsRow = nullptr;
  std::vector<Group> groups;
  bool narrow = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The viewport of the scroll area holding the page, or null.
  QWidget* viewport() const;
  // Follows the resizes of that viewport; set up by the first relayout in it.
  void watchViewport();
  QPointer<QWidget> watched_;
  std::vector<CfgIcon> icons_;
  QColor symbolColour_;
};

// A new word-wrapped bold label.
QLabel* boldLabel(const QString& text);

}  // namespace vl

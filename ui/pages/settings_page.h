#pragma once
// The settings page: the window's preferences in boxed groups (look, notices
// and meditation, over-heat, the noise page's microphone section, the data
// kept on this computer, this computer's summary), two columns wide and one
// column of collapsible groups narrow.
//
// The preferences live in the window: the page shows what it was given and
// reports each change the moment the user makes it; the window stores and
// applies it. The page keeps only its own dialogs and the hibernation
// switch, which it changes through the power backend.

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/lang.h"
#include "ui/common/palette.h"
#include "ui/common/preferences.h"
#include "ui/pages/page_input.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QTime;
class QTimeEdit;

namespace vl {

class CfgPage;
namespace power {
class Backend;
}

class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  struct Deps {
    // Whether Yes was chosen; empty: a real question box.
    std::function<bool(const QString& title, const QString& text)> ask;
    // An information box; empty: a real one.
    std::function<void(const QString& title, const QString& text)> tell;
    // Whether the hibernation dialog was accepted; empty: the real dialog.
    std::function<bool(bool turnOn)> confirmHibernate;
    // What the over-heat actions and the hibernation switch go through;
    // null: the process's own.
    std::shared_ptr<power::Backend> power;
  };

  // What the controls start from: the preferences in force (as the window
  // keeps them) and the size of the battery history.
  struct State : WindowSettings {
    std::size_t batteryDays = 0;  // day points in the battery history
  };

  // The noise page's parts this page places; null where there are none.
  struct NoiseParts {
    QFrame* section = nullptr;    // the microphone group
    QWidget* clearRow = nullptr;  // the delete-measurements row
  };

  // Builds the page inside its own scroll area and fills it from `input`.
  SettingsPage(Deps deps, const State& state, const PageInput& input, NoiseParts noise,
               QWidget* parent = nullptr);
  ~SettingsPage() override;

  // Shows this computer's summary from a view with machine facts, and the
  // settings symbols in the palette of `input`.
  void refresh(const PageInput& input);

  // The summary of the view last given; "na" without machine facts.
  QString machineText() const;
  // Puts the over-heat actions the platform can do now into the action
  // combo, `current` chosen; reports nothing.
  void fillHotActions(std::int32_t current);
  // Shows the meditation switch as `on` without reporting it.
  void showMeditating(bool on);
  // Shows the number of day points in the battery history.
  void showBatteryCount(std::size_t days);

  // What the controls do; public so a test can drive them as a user would.
  void onLangChanged();
  void onMedScheduledToggled(bool on);
  void onMedStartChanged(const QTime& t);
  void onMedEndChanged(const QTime& t);
  void onHotThresholdChanged();
  void onHotActionChanged();
  // `wasOn` is the hibernation state when the page was built.
  void onHibernateToggled(bool wasOn);
  void onClearBatteryHistory();
  bool confirmHibernate(bool turnOn);

  // The two-column frame inside the scroll area.
  CfgPage* frame() const { return cfg_; }

 signals:
  void langChanged(Lang lang);
  void themeChanged(int index);
  void skinChanged(int index);
  void notifyToggled(bool on);
  void meditatingToggled(bool on);
  void medScheduledToggled(bool on);
  // Minutes after midnight.
  void medStartChanged(int minutes);
  void medEndChanged(int minutes);
  void hotThresholdChanged(int threshold);
  void hotActionChanged(int action);
  // Hibernation was switched: the row shows the old state until the window
  // builds the page anew.
  void hibernateChanged(bool on);
  // The user confirmed deleting the battery history.
  void clearBatteryHistory();

 private:
  power::Backend& power() const;

  Deps deps_;
  PageInput input_;
  CfgPage* cfg_ = nullptr;
  QComboBox* langCombo_ = nullptr;
  QComboBox* themeCombo_ = nullptr;
  QComboBox* skinCombo_ = nullptr;
  QCheckBox* notifyBox_ = nullptr;
  QCheckBox* meditateBox_ = nullptr;
  QCheckBox* medSchedBox_ = nullptr;
  QTimeEdit* medStartEdit_ = nullptr;
  QTimeEdit* medEndEdit_ = nullptr;
  QComboBox* hotCombo_ = nullptr;
  QComboBox* thrCombo_ = nullptr;
  QLabel* batteryCountLabel_ = nullptr;
  QLabel* machineLabel_ = nullptr;
};

}  // namespace vl

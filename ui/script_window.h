// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scripts/script_form.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class ScriptWindow;
}

namespace telvaro {

class ScriptStore;

// The dialog in which a script is created or changed.
class ScriptWindow : public QDialog {
  Q_OBJECT

public:
  // `refreshList` rebuilds the main window's script list after every save that reaches the disk.
  ScriptWindow(ScriptStore &store, std::function<void()> refreshList, QWidget *parent = nullptr);
  ~ScriptWindow() override;

  // Shows the window modally, for a new script without a path, for a change of the script in that
  // file with one; returns when it is closed.
  using QDialog::open;
  void open(const std::optional<std::filesystem::path> &path);
  // What open does before it shows the window: the mode, and in change mode the stored fields.
  void prepare(const std::optional<std::filesystem::path> &path);

private:
  void show(const ScriptForm &form);
  void showFieldVisibility(const ScriptForm &form);
  ScriptForm form() const;
  void onDataTypeChosen();
  void onValueTypeChosen();
  void onRegisterChanged();
  void onOkClicked();

  std::unique_ptr<Ui::ScriptWindow> ui_;
  ScriptStore &store_;
  std::function<void()> refreshList_;
  // The file a change opened, which the save writes back; none for a new script.
  std::optional<std::filesystem::path> opened_;
};

} // namespace telvaro

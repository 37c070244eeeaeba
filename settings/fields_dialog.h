#pragma once
// The field selection dialog: a list of names with check boxes, marked and, where the
// caller allows it, reordered by dragging. The caller fills the list, shows the dialog
// and reads marks and order back after OK.
#include "platform/desk/form.h"
#include "util/window_placement.h"

namespace evidor {

inline constexpr const char* kFieldsDialogName = "FieldsDialog";

class TFieldsDialog : public TResizeForm {
 public:
  TFieldsDialog();

  // Events.
  void FormShow();
  void FieldListBoxClickCheck();
  void SelUnselBtnClick(desk::Button& sender);
  void FieldListBoxDragOver(desk::Point p, desk::DragState state, bool& accept);
  void FieldListBoxDragDrop(desk::Point p);

  // Forbids reordering (clears the drag-over and drop handlers).
  void DisableDragging();

  // The item on which the drop marker is drawn, -1 when none.
  int DropMarkerIndex() const { return drop_marker_; }

  desk::Button& SelectAllBtn;
  desk::Button& UnselectAllBtn;
  desk::Button& OKBtn;
  desk::Panel& ListPanel;
  desk::CheckListBox& FieldListBox;

 private:
  void UpdateOk();
  void DrawMarker(int index);
  int drop_marker_ = -1;
};

}  // namespace evidor

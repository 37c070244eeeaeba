/*
 * Builds the field selection dialog in code and wires its events. The constructor adds the
 * buttons, panel and check list box, then binds handlers that keep OK enabled only while at least
 * one item is checked. Dragging moves the current item (item_index) onto the item under the
 * pointer. drop_marker_ remembers where a focus-rectangle marker is drawn, because drawing the
 * marker again at the same place erases it. FormShow resets that marker on each show.
 * DisableDragging clears both drag handlers, so drops no longer reorder the list.
 */
#include "settings/fields_dialog.h"

namespace evidor {

namespace {

// The buttons and the list are members initialised from controls the form owns, so they
// are added before the members that refer to them are bound.
desk::Button& AddButton(desk::Form& form, const char* name, const char* caption, int top) {
  auto& b = form.Add<desk::Button>(name);
  b.caption = caption;
  // Every button shares left 216 and size 75x25, and only the top differs, so the buttons stack
  // down the right-hand column beside the 209-wide list panel.
  b.SetBounds(216, top, 75, 25);
  return b;
}

}  // namespace

// Members are initialised in their header declaration order, which matches this list. FieldListBox
// is added with ListPanel as its parent, so ListPanel must stay declared before it.
TFieldsDialog::TFieldsDialog()
    : TResizeForm(kFieldsDialogName, 300, 151),
      SelectAllBtn(AddButton(*this, "SelectAllBtn", "Vše &označit", 8)),
      UnselectAllBtn(AddButton(*this, "UnselectAllBtn", "Vše o&dznačit", 40)),
      OKBtn(AddButton(*this, "OKBtn", "OK", 85)),
      ListPanel(Add<desk::Panel>("ListPanel")),
      FieldListBox(Add<desk::CheckListBox>("FieldListBox", &ListPanel)) {
  caption = "Výběr polí";
  system_menu_only = true;
  font = desk::Font{"MS Sans Serif", 8};
  OKBtn.is_default = true;
  OKBtn.modal_result = desk::mrOk;
  // The panel takes the left 209 of the 300-wide client. With padding 8 the list fills 8+193+8 =
  // 209 across and 8+135+8 = 151 down.
  ListPanel.align = desk::Align::Left;
  ListPanel.SetBounds(0, 0, 209, 151);
  ListPanel.padding = 8;
  ListPanel.bevel = false;
  FieldListBox.align = desk::Align::Client;
  FieldListBox.SetBounds(8, 8, 193, 135);
  FieldListBox.item_height = 13;
  // auto_drag lets the list start drags by itself, which is what feeds FieldListBoxDragOver and
  // FieldListBoxDragDrop.
  FieldListBox.auto_drag = true;
  // Storno comes last in the tab order.
  auto& cancel = Add<desk::Button>("CancelBtn");
  cancel.caption = "Storno";
  cancel.SetBounds(216, 117, 75, 25);
  cancel.is_cancel = true;
  cancel.modal_result = desk::mrCancel;

  // Both buttons share one handler, which tells them apart by the sender's address.
  SelectAllBtn.on_click = [this](desk::Button& b) { SelUnselBtnClick(b); };
  UnselectAllBtn.on_click = [this](desk::Button& b) { SelUnselBtnClick(b); };
  on_show = [this](desk::Form&) { FormShow(); };
  FieldListBox.on_click_check = [this](desk::CheckListBox&) { FieldListBoxClickCheck(); };
  FieldListBox.on_drag_over = [this](desk::CheckListBox&, desk::Point p, desk::DragState s,
                                     bool& accept) { FieldListBoxDragOver(p, s, accept); };
  FieldListBox.on_drag_drop = [this](desk::CheckListBox&, desk::Point p) {
    FieldListBoxDragDrop(p);
  };
}

void TFieldsDialog::UpdateOk() {
  bool any = false;
  // Stops at the first checked item; an empty list leaves OK disabled.
  for (const auto& item : FieldListBox.items) {
    if (item.checked) {
      any = true;
      break;
    }
  }
  OKBtn.enabled = any;
}

void TFieldsDialog::FormShow() {
  // Clears any index left from an earlier showing, which would otherwise draw a new marker where
  // it should erase an old one.
  drop_marker_ = -1;
  UpdateOk();
}

void TFieldsDialog::FieldListBoxClickCheck() { UpdateOk(); }

void TFieldsDialog::SelUnselBtnClick(desk::Button& sender) {
  // Only SelectAllBtn marks; any other sender unmarks every item.
  const bool mark = &sender == &SelectAllBtn;
  for (auto& item : FieldListBox.items) item.checked = mark;
  UpdateOk();
}

void TFieldsDialog::DrawMarker(int index) {
  if (index < 0) return;
  // The focus frame already shows on the current item.
  if (index == FieldListBox.item_index && FieldListBox.focused) return;
  FieldListBox.DrawFocusRect(FieldListBox.ItemRect(index));
}

void TFieldsDialog::FieldListBoxDragOver(desk::Point p, desk::DragState state, bool& accept) {
  const int target = FieldListBox.ItemAtPos(p);
  // Refused over empty space, with no current item, or over the dragged item itself; for example,
  // dragging item 2 over item 2 gives accept false.
  accept = target >= 0 && FieldListBox.item_index >= 0 && target != FieldListBox.item_index;
  const bool leaving = state == desk::DragState::Leave;
  // Staying over the same item leaves the marker as it is, so it is not erased and redrawn on
  // every move.
  if (target == drop_marker_ && !leaving) return;
  if (drop_marker_ >= 0) DrawMarker(drop_marker_);  // drawing again erases it
  // A refused target or leaving the list leaves no marker recorded, so the next drag-over draws
  // fresh.
  if (accept && !leaving) {
    DrawMarker(target);
    drop_marker_ = target;
  } else {
    drop_marker_ = -1;
  }
}

void TFieldsDialog::FieldListBoxDragDrop(desk::Point p) {
  const int target = FieldListBox.ItemAtPos(p);
  const int from = FieldListBox.item_index;
  if (target < 0 || from < 0 || target >= FieldListBox.Count()) return;
  if (drop_marker_ >= 0) DrawMarker(drop_marker_);
  drop_marker_ = -1;
  // Moves the item together with its check mark, e.g. from 0 to 3 turns A,B,C,D,E into B,C,D,A,E,
  // and then keeps it as the current item.
  FieldListBox.Move(from, target);
  FieldListBox.item_index = target;
}

void TFieldsDialog::DisableDragging() {
  // With both handlers cleared, drops no longer reach FieldListBoxDragDrop, so the order stays as
  // the caller filled it.
  FieldListBox.on_drag_over = nullptr;
  FieldListBox.on_drag_drop = nullptr;
}

}  // namespace evidor

/*
 * Maps each pop-up kind to the buttons it shows, matching the labels listed with PopupKind;
 * Popups::Answer uses it to refuse presses a pop-up cannot have.
 */
#include "lobby/popup_request.h"

namespace quorlux {

bool PopupHasButton(PopupKind kind, PopupButton button) {
  switch (kind) {
    case PopupKind::Info: return button == PopupButton::Ok;
    case PopupKind::Invitation:
    case PopupKind::FileOffer:
    case PopupKind::JoinRequest:
      return button == PopupButton::Agree || button == PopupButton::Disagree;
    case PopupKind::Reserved: return button == PopupButton::Ok || button == PopupButton::Disagree;
    case PopupKind::Web: return false;
    case PopupKind::Link: return button == PopupButton::View;
  }
  return false;
}

}  // namespace quorlux

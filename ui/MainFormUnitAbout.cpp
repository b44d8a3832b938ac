/*
 * Builds a fixed information box from four child controls: two clickable labels, a caption and a
 * read-only text field. The constructor fills in the texts and creates the controls; UIChanged
 * then sets their fonts and ArrangeCustomControls stacks them from the top down. Both overrides
 * test FDonateEdit, the last control created, to learn whether the other three exist yet.
 */
#include "MainFormUnitAbout.h"

#include <QDesktopServices>
#include <QMouseEvent>

#include <algorithm>

#include "zorvShellBaseExtensionIcons.h"
#include "zorvShellFormExControls.h"

#ifndef PIXTREL_VERSION
// Used when the build does not define the macro itself.
#define PIXTREL_VERSION "0.1.0"
#endif

// The addresses are placeholders in reserved documentation ranges: the example.org domain and the
// address of the Bech32 format's published test vector.
const char *const TAboutForm::WebAddress = "https://pixtrel.example.org/";
const char *const TAboutForm::MailAddress = "pixtrel@example.org";
const char *const TAboutForm::DonationAddress = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";

std::string ProductVersion() {
  return PIXTREL_VERSION;
}

// ---- TPxLinkLabel ----

TPxLinkLabel::TPxLinkLabel(QWidget *AParent, const QString &ACaption, const QUrl &AUrl) : TLabel(AParent), FUrl(AUrl) {
  // An ampersand in the caption is shown as it is, not taken as a shortcut mark.
  SetShowAccelChar(false);
  SetCaption(ACaption);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  setPalette(palette);
  setCursor(Qt::PointingHandCursor);
}

void TPxLinkLabel::mouseReleaseEvent(QMouseEvent *AEvent) {
  TLabel::mouseReleaseEvent(AEvent);
  // Dragging off the label before letting go cancels the click, as with a button.
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
    QDesktopServices::openUrl(FUrl);
}

// ---- TAboutForm ----

TAboutForm::TAboutForm(QWidget *AOwner) : TzorvShellCustomDialogForm(AOwner) {
  setWindowTitle("About");
  SetInstruction("Pixtrel " + ProductVersion());
  SetContent("Copyright \u00A9 2024\u20132026 Zorv Software");
  FWebLink = new TPxLinkLabel(this, WebAddress, QUrl(WebAddress));
  FMailLink = new TPxLinkLabel(this, MailAddress, QUrl(QString("mailto:") + MailAddress));
  FDonateLabel = new TLabel(this);
  FDonateLabel->SetCaption("Donate Bitcoin:");
  FDonateEdit = new TzorvShellEdit(this);
  FDonateEdit->setReadOnly(true);
  FDonateEdit->setText(DonationAddress);
  FDonateLabel->SetFocusControl(FDonateEdit);
  AddOKButton("", true, true);
}

std::unique_ptr<TzorvIcon> TAboutForm::CreateIcon(int32_t AWidth, int32_t AHeight) {
  return CreateStockIcon(diInformation, AWidth, AHeight);
}

void TAboutForm::UIChanged() {
  TzorvShellCustomDialogForm::UIChanged();
  if (!FDonateEdit)
    return;
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (QWidget *control : {static_cast<QWidget *>(FWebLink), static_cast<QWidget *>(FMailLink),
                           static_cast<QWidget *>(FDonateLabel), static_cast<QWidget *>(FDonateEdit)})
    control->setFont(GetUI().Font());
  GetUI().SizeEditHeight(FDonateEdit);
}

void TAboutForm::ArrangeCustomControls(TRect &ARect) {
  if (!FDonateEdit) {
    // An empty area: without controls the section takes no height.
    ARect.Bottom = ARect.Top;
    return;
  }
  TzorvShellUI &ui = GetUI();
  int32_t top = ARect.Top;
  FWebLink->move(ARect.Left, top);
  top += FWebLink->height() + ui.RelatedGapY();
  FMailLink->move(ARect.Left, top);
  ARect.Bottom = top + FMailLink->height() + ui.UnrelatedGapY();
  AddSeparator(ARect);
  // Read back after AddSeparator, so the donation row starts at the bottom edge that call leaves
  // in ARect.
  top = ARect.Bottom;
  FDonateLabel->move(ARect.Left, top);
  top += FDonateLabel->height() + ui.LabelGapY();
  FDonateEdit->setGeometry(ARect.Left, top, std::max(1, ARect.Width()), FDonateEdit->height());
  // ARect.Bottom is also the result: it tells the caller how far down this section reaches.
  ARect.Bottom = top + FDonateEdit->height() + ui.UnrelatedGapY();
}

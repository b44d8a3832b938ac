// The About box of the main window: the program's name and version, its owner line, links to the web site
// and the mail address, and the donation address in a field the user can copy from.  Main thread only.
#pragma once

#include <QUrl>

#include <string>

#include "zorvShellDialogs.h"
#include "zorvShellLabel.h"

class TzorvShellEdit;

// The product version shown in the About box (the build's project version).
std::string ProductVersion();

// A label in the window font coloured blue that opens Url with the desktop when clicked.
class TPxLinkLabel : public TLabel {
public:
  TPxLinkLabel(QWidget *AParent, const QString &ACaption, const QUrl &AUrl);
  const QUrl &Url() const { return FUrl; }

protected:
  void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
  QUrl FUrl;
};

class TAboutForm : public TzorvShellCustomDialogForm {
public:
  // Constructs and lays out the box for AOwner (use CreateForm<TAboutForm>(owner)).
  explicit TAboutForm(QWidget *AOwner);

  static const char *const WebAddress;
  static const char *const MailAddress;
  static const char *const DonationAddress;

  TPxLinkLabel *WebLink() const { return FWebLink; }
  TPxLinkLabel *MailLink() const { return FMailLink; }
  TLabel *DonateLabel() const { return FDonateLabel; }
  TzorvShellEdit *DonateEdit() const { return FDonateEdit; }

protected:
  std::unique_ptr<TzorvIcon> CreateIcon(int32_t AWidth, int32_t AHeight) override;
  void UIChanged() override;
  void ArrangeCustomControls(TRect &ARect) override;

private:
  TPxLinkLabel *FWebLink = nullptr;
  TPxLinkLabel *FMailLink = nullptr;
  TLabel *FDonateLabel = nullptr;
  TzorvShellEdit *FDonateEdit = nullptr;
};

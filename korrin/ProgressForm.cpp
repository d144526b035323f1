// The progress dialog of an extraction, built in code.
#include "Zip.h"

#include "ZipStrings.h"

using namespace vcl;

TProgressForm::TProgressForm(TZip* owner) : TCustomForm(owner), OwnerZip(owner)
{
    SetBorderStyle(bsDialog);
    SetCaption(Application->Title);
    SetClientWidth(300);
    SetClientHeight(100);
    SetFormStyle(fsStayOnTop);

    MessageLabel = new TLabel(this);
    // Without autosizing the label keeps its set width whatever the text, so the centring below
    // holds: (300 - 280) / 2 = 10.
    MessageLabel->SetAutoSize(false);
    MessageLabel->SetTop(15);
    MessageLabel->SetCaption(ZipString(SZipProgressWait));
    MessageLabel->SetWidth(280);
    MessageLabel->SetHeight(16);
    MessageLabel->SetLeft((300 - MessageLabel->Width()) / 2);

    ProgressBar = new TProgressBar(this);
    ProgressBar->SetWidth(280);
    ProgressBar->SetLeft((300 - ProgressBar->Width()) / 2);
    ProgressBar->SetTop(35);

    CancelButton = new TButton(this);
    CancelButton->SetCaption(ZipString(SZipProgressCancel));
    CancelButton->SetDefault(true);
    CancelButton->SetTop(60);
    CancelButton->SetLeft((300 - CancelButton->Width()) / 2);
    CancelButton->OnClick = [this](TObject* sender) { CancelClick(sender); };
}

// Centres the dialog over the main window, or in the work area when there is no main form, this
// form is the main one, or its rectangle can't be read.
void TProgressForm::PlaceOnScreen()
{
    RECT self, main;
    TCustomForm* mainForm = Application->MainForm();
    if (!mainForm || mainForm == this || !GetWindowRect(mainForm->Handle(), &main)) {
        CentreInWorkArea(Handle());
        return;
    }
    if (!GetWindowRect(Handle(), &self))
        return;
    const int width = self.right - self.left, height = self.bottom - self.top;
    // A main window from 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350. The
    // flags make the call ignore the zero sizes and the null window.
    SetWindowPos(Handle(), nullptr, main.left + (main.right - main.left - width) / 2,
                 main.top + (main.bottom - main.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void TProgressForm::SetMessageText(const std::string& text)
{
    MessageLabel->SetCaption(text);
    MessageLabel->SetLeft((300 - MessageLabel->Width()) / 2);
}

void TProgressForm::SetProgressMax(int value)
{
    ProgressBar->SetMax(value);
}

void TProgressForm::SetProgressPosition(int value)
{
    ProgressBar->SetPosition(value);
}

void TProgressForm::CancelClick(TObject*)
{
    // Only leaves a request with the owner and hides the dialog; nothing is stopped or destroyed
    // here.
    OwnerZip->CancelRequested = true;
    Hide();
}

void CentreInWorkArea(HWND window)
{
    RECT r, work;
    // If either rectangle can't be had, the window stays where it is.
    if (!GetWindowRect(window, &r) || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The work area needn't begin at 0, for instance beside a taskbar on the left, so its own edge
    // is added.
    const int left = work.left + (work.right - work.left - width) / 2;
    const int top = work.top + (work.bottom - work.top - height) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}

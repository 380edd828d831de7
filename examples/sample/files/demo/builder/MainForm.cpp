//---------------------------------------------------------------------------
#include <vcl.h>
#pragma hdrstop

#include "MainForm.h"
#pragma package(smart_init)
#pragma link "KvlGrid"
#pragma resource "*.dfm"
// Opens the customer table as the form is created, then sorts the grid by company.
TfrmMain *frmMain;
//---------------------------------------------------------------------------
__fastcall TfrmMain::TfrmMain(TComponent* Owner) : TForm(Owner)
{
}
//---------------------------------------------------------------------------
void __fastcall TfrmMain::FormCreate(TObject *Sender)
{
  tblCustomers->Open();
  // The field is named by a string, so the compiler cannot catch a renamed column.
  grdCustomers->SortBy("Company", soAscending);
}

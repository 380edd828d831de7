//---------------------------------------------------------------------------
#ifndef MainFormH
#define MainFormH
#include <Classes.hpp>
#include <Controls.hpp>
#include <Forms.hpp>
#include <DBTables.hpp>
#include "KvlGrid.hpp"
//---------------------------------------------------------------------------
class TfrmMain : public TForm
{
__published:
  TKvlGrid *grdCustomers;
  TTable *tblCustomers;
  TDataSource *dsCustomers;
  void __fastcall FormCreate(TObject *Sender);
public:
  __fastcall TfrmMain(TComponent* Owner);
};
extern PACKAGE TfrmMain *frmMain;
#endif

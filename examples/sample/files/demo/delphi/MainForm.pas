unit MainForm;

interface

uses
  Windows, SysUtils, Classes, Controls, Forms, DB, DBTables, KvlGrid;

type
  TfrmMain = class(TForm)
    grdCustomers: TKvlGrid;
    tblCustomers: TTable;
    dsCustomers: TDataSource;
    procedure FormCreate(Sender: TObject);
  end;

var
  frmMain: TfrmMain;

implementation

{$R *.DFM}

procedure TfrmMain.FormCreate(Sender: TObject);
begin
  tblCustomers.Open;
  grdCustomers.SortBy('Company', soAscending);
end;

end.

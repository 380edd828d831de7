program GridDemo;

uses
  Forms,
  MainForm in 'MainForm.pas' {frmMain};

{$R *.RES}

begin
  Application.Initialize;
  Application.Title := 'KVL Grid Demo';
  Application.CreateForm(TfrmMain, frmMain);
  Application.Run;
end.

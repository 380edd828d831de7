unit KvlGridReg;

{ Registers the KVL Grid Pack components on the "KVL" palette page. }

interface

procedure Register;

implementation

uses Classes, KvlGrid;

procedure Register;
begin
  RegisterComponents('KVL', [TKvlGrid]);
end;

end.

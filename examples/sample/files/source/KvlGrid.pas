unit KvlGrid;

{ KVL Grid Pack 2.1 - the data-aware grid. }

interface

uses
  Windows, Messages, SysUtils, Classes, Graphics, Controls, Grids, DB, DBCtrls;

type
  TKvlGridSortOrder = (soNone, soAscending, soDescending);

  TKvlColumn = class(TCollectionItem)
  private
    FFieldName: string;
    FTitle: string;
    FWidth: Integer;
    FFrozen: Boolean;
    procedure SetWidth(Value: Integer);
  published
    property FieldName: string read FFieldName write FFieldName;
    property Title: string read FTitle write FTitle;
    property Width: Integer read FWidth write SetWidth default 64;
    property Frozen: Boolean read FFrozen write FFrozen default False;
  end;

  TKvlGrid = class(TCustomGrid)
  private
    FDataLink: TFieldDataLink;
    FColumns: TCollection;
    FSortOrder: TKvlGridSortOrder;
    function GetDataSource: TDataSource;
    procedure SetDataSource(Value: TDataSource);
  protected
    procedure DrawCell(ACol, ARow: Longint; ARect: TRect; AState: TGridDrawState); override;
  public
    constructor Create(AOwner: TComponent); override;
    destructor Destroy; override;
    procedure SortBy(const FieldName: string; Order: TKvlGridSortOrder);
  published
    property DataSource: TDataSource read GetDataSource write SetDataSource;
    property Columns: TCollection read FColumns;
    property Align;
    property Font;
  end;

implementation

procedure TKvlColumn.SetWidth(Value: Integer);
begin
  if Value < 8 then Value := 8;
  FWidth := Value;
  Changed(False);
end;

constructor TKvlGrid.Create(AOwner: TComponent);
begin
  inherited Create(AOwner);
  FDataLink := TFieldDataLink.Create;
  FColumns := TCollection.Create(TKvlColumn);
  FSortOrder := soNone;
end;

destructor TKvlGrid.Destroy;
begin
  FColumns.Free;
  FDataLink.Free;
  inherited Destroy;
end;

function TKvlGrid.GetDataSource: TDataSource;
begin
  Result := FDataLink.DataSource;
end;

procedure TKvlGrid.SetDataSource(Value: TDataSource);
begin
  FDataLink.DataSource := Value;
  Invalidate;
end;

procedure TKvlGrid.DrawCell(ACol, ARow: Longint; ARect: TRect; AState: TGridDrawState);
begin
  Canvas.FillRect(ARect);
  if (ARow = 0) and (ACol < FColumns.Count) then
    Canvas.TextRect(ARect, ARect.Left + 2, ARect.Top + 2, TKvlColumn(FColumns.Items[ACol]).Title);
end;

procedure TKvlGrid.SortBy(const FieldName: string; Order: TKvlGridSortOrder);
begin
  FSortOrder := Order;
  Invalidate;
end;

end.

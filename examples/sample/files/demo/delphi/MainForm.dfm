object frmMain: TfrmMain
  Left = 200
  Top = 120
  Width = 640
  Height = 480
  Caption = 'KVL Grid Demo'
  OnCreate = FormCreate
  object grdCustomers: TKvlGrid
    Align = alClient
    DataSource = dsCustomers
  end
  object tblCustomers: TTable
    DatabaseName = 'DBDEMOS'
    TableName = 'customer.db'
  end
  object dsCustomers: TDataSource
    DataSet = tblCustomers
  end
end

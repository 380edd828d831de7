// KvlGrid.hpp - C++Builder header for KVL Grid Pack 2.1
#ifndef KvlGridHPP
#define KvlGridHPP

#pragma delphiheader begin
#include <Grids.hpp>
#include <DB.hpp>

namespace Kvlgrid
{
// Declares to C++ a grid class implemented in Pascal, which takes its data source as a published
// property and sorts by one named field in the order this enum gives.
enum TKvlGridSortOrder { soNone, soAscending, soDescending };

class PASCALIMPLEMENTATION TKvlGrid : public Grids::TCustomGrid
{
public:
  // A non-null AOwner frees the grid when it is itself destroyed; with a null one the caller must
  // delete it.
  __fastcall virtual TKvlGrid(Classes::TComponent* AOwner);
  __fastcall virtual ~TKvlGrid(void);
  void __fastcall SortBy(const AnsiString FieldName, TKvlGridSortOrder Order);
__published:
  __property Db::TDataSource* DataSource = {read=GetDataSource, write=SetDataSource};
};
}	/* namespace Kvlgrid */
using namespace Kvlgrid;
#pragma delphiheader end.
#endif

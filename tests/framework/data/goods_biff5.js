const XLSX = require('xlsx');
const wb = XLSX.utils.book_new();
const ws = XLSX.utils.aoa_to_sheet([
  ['No', 'Name', 'Price', 'Points', 'Date'],
  ['00010000001', 'Tea "special\'', 12.35, true, new Date(Date.UTC(2024, 0, 15))],
  ['', 'Green', 0.1, false, null],
], {cellDates: true, dateNF: 'yyyy-mm-dd'});
XLSX.utils.book_append_sheet(wb, ws, 'Goods');
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['x']].concat(Array.from({length: 400}, (_, i) => [i]))), 'Filler');
XLSX.writeFile(wb, 'goods_biff5.xls', {bookType: 'biff5'});

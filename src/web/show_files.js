var voska_show_files = ['5.bmp','4.bmp','3.bmp','2.bmp','1.bmp','0.bmp','-1.bmp','-2.bmp','-3.bmp','photo.bmp','string.bmp','string2.bmp'];

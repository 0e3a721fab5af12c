#!/usr/bin/perl
# An independent PDB reader and writer for the interop test, on Palm::PDB.
#   palm_pdb.pl check                         exit 0 when Palm::PDB loads
#   palm_pdb.pl read FILE                     the container as Palm::PDB sees it
#   palm_pdb.pl write FILE NAME APPINFO_HEX [RECORD_HEX...]
#   palm_pdb.pl write-sorted FILE NAME APPINFO_HEX SORT_HEX [RECORD_HEX...]
#                                             the same with a sort-info block
# Bytes travel as hex; "read" prints TAB-separated lines.
use strict;
use warnings;

my $have = eval { require Palm::PDB; require Palm::Raw; Palm::Raw->import(); 1 };
my $command = shift @ARGV // '';
if ($command eq 'check') { exit($have ? 0 : 1); }
die "Palm::PDB is not installed\n" unless $have;

# Palm::PDB turns the attribute word into flags; this puts the word back.
my %flag = (resource => 0x0001, ResDB => 0x0001, 'read-only' => 0x0002, ReadOnly => 0x0002,
            'AppInfo dirty' => 0x0004, AppInfoDirty => 0x0004, backup => 0x0008, Backup => 0x0008,
            'OK newer' => 0x0010, OKToInstallNewer => 0x0010, reset => 0x0020, ResetAfterInstall => 0x0020,
            CopyPrevention => 0x0040, Stream => 0x0080, Hidden => 0x0100, launchable => 0x0200,
            LaunchableData => 0x0200, Recyclable => 0x0400, Bundle => 0x0800, open => 0x8000, Open => 0x8000);

if ($command eq 'read') {
  my $file = shift @ARGV or die "read takes FILE\n";
  my $pdb = Palm::PDB->new;
  $pdb->Load($file) or die "cannot load $file\n";
  my $attributes = 0;
  for my $key (keys %{$pdb->{attributes}}) {
    die "unknown attribute $key\n" unless exists $flag{$key};
    $attributes |= $flag{$key} if $pdb->{attributes}{$key};
  }
  (my $name = $pdb->{name}) =~ s/\0.*//s;
  print "name\t$name\n";
  printf "attributes\t0x%04x\n", $attributes;
  print "version\t$pdb->{version}\n";
  print "type\t$pdb->{type}\n";
  print "creator\t$pdb->{creator}\n";
  print "appinfo\t", unpack('H*', $pdb->{appinfo} // ''), "\n";
  print "sortinfo\t", unpack('H*', $pdb->{sort} // ''), "\n";
  my @records = @{$pdb->{records} // []};
  print "records\t", scalar(@records), "\n";
  for my $r (@records) {
    printf "record\t%d\t%s\n", $r->{id} // 0, unpack('H*', $r->{data});
  }
  exit 0;
}

if ($command eq 'write' || $command eq 'write-sorted') {
  my ($file, $name, $appinfo, @records) = @ARGV;
  die "$command takes FILE NAME APPINFO_HEX [SORT_HEX] [RECORD_HEX...]\n" unless defined $appinfo;
  my $sort = $command eq 'write-sorted' ? shift @records : undef;
  die "write-sorted takes a SORT_HEX\n" if $command eq 'write-sorted' && !defined $sort;
  my $pdb = Palm::Raw->new({name => $name, type => 'ZNTH', creator => 'QRVA', attributes => {Backup => 1}});
  $pdb->{appinfo} = pack('H*', $appinfo);
  $pdb->{sort} = pack('H*', $sort) if defined $sort;
  $pdb->{records} = [map { {data => pack('H*', $_), attributes => {}, category => 0, id => 0} } @records];
  $pdb->Write($file) or die "cannot write $file\n";
  exit 0;
}

die "usage: palm_pdb.pl check | read FILE | write FILE NAME APPINFO_HEX [RECORD_HEX...] |\n" .
    "       write-sorted FILE NAME APPINFO_HEX SORT_HEX [RECORD_HEX...]\n";
